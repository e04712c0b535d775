#include "track/image_write.h"

#include <cstring>

#include "console/services/file_errors.h"
#include "console/services/files.h"
#include "track/disk_file.h"
#include "track/table.h"

namespace {

// How long a save waits for another copy of the program to finish saving the same file. What
// that copy writes makes this save find the file changed, unless its own check failed and it
// wrote nothing; either way the wait is short.
constexpr double kLockWaitSeconds = 1.0;

ImageWriteResult Failed(ImageWriteResult result, const FileOutcome& outcome, const char* step) {
  result.outcome = outcome;
  result.step = step;
  return result;
}

// A file's identity and first bytes as they are before a write: compared with what is expected,
// and put back when the write fails.
struct FileStart {
  FileIdentity identity;
  TrackTableImage bytes{};
  std::size_t length = 0;  // the file's first bytes held, at most 976
};

// Reads the file's identity and first bytes; step receives the step that failed.
FileOutcome ReadStartAsItIs(FileHandle file, FileStart& start, const char*& step) {
  step = "stat";
  const FileOutcome identified = IdentifyFile(file, start.identity);
  if (identified.code != kFileOk) return identified;
  step = "read";
  const auto size = static_cast<std::size_t>(start.identity.size);
  start.length = size < kTrackFileSize ? size : kTrackFileSize;
  return start.length > 0 ? ReadFileStart(file, &start.bytes, start.length) : FileOutcome{};
}

bool IsAsExpected(const FileStart& start, const TrackFileOnDisk& expected) {
  return SameFileUnchanged(start.identity, expected.identity) &&
         std::memcmp(&start.bytes, &expected.image, sizeof start.bytes) == 0;
}

// Puts back the first bytes that a failed write overwrote (the file holds a whole table, so its
// length is never changed); then syncs, as far as the fault lets any of it through.
void PutBack(FileHandle file, const FileStart& before, std::size_t overwritten) {
  WriteFileStart(file, &before.bytes, overwritten < before.length ? overwritten : before.length);
  SyncFile(file);
}

// Writes the image over the start of the open file and syncs it, or puts back what it
// overwrote; closes the file either way.
ImageWriteResult OverwriteStart(FileHandle& file, const TrackTableImage& image,
                                const FileStart& before) {
  ImageWriteResult result;
  const char* step = "write";
  std::size_t written = 0;
  FileOutcome outcome = WriteFileStart(file, &image, kTrackFileSize, &written);
  if (outcome.code == kFileOk) {
    step = "sync";
    outcome = SyncFile(file);
    if (outcome.code != kFileOk) written = kTrackFileSize;
  }
  if (outcome.code != kFileOk) {
    PutBack(file, before, written);
    result.identity_known = IdentifyFile(file, result.identity).code == kFileOk;
    CloseFile(file);
    return Failed(result, outcome, step);
  }
  const FileOutcome identified = IdentifyFile(file, result.identity);
  const FileOutcome closed = CloseFile(file);
  if (identified.code != kFileOk) return Failed(result, identified, "stat");
  result.identity_known = true;
  if (closed.code != kFileOk) return Failed(result, closed, "close");
  return result;
}

}  // namespace

ImageWriteResult CreateWithTableImage(std::string_view path, const TrackTableImage& image) {
  ImageWriteResult result;
  FileHandle file;
  const FileOutcome created = CreateNewFile(path, file);
  if (created.code != kFileOk) return Failed(result, created, "create");
  const char* step = "stat";
  FileOutcome outcome = IdentifyFile(file, result.identity);
  if (outcome.code == kFileOk) {
    step = "write";
    outcome = WriteFileStart(file, &image, kTrackFileSize);
  }
  if (outcome.code == kFileOk) {
    step = "sync";
    outcome = SyncFile(file);
  }
  if (outcome.code == kFileOk) {
    step = "stat";
    outcome = IdentifyFile(file, result.identity);
  }
  if (outcome.code == kFileOk) {
    step = "close";
    outcome = CloseFile(file);
  } else {
    CloseFile(file);
  }
  if (outcome.code != kFileOk) {
    RemoveFileIfSame(path, result.identity);
    return Failed(result, outcome, step);
  }
  result.identity_known = true;
  return result;
}

ImageWriteResult WriteTableImage(std::string_view path, const TrackTableImage& image,
                                 const TrackFileOnDisk* expected) {
  ImageWriteResult result;
  FileHandle file;
  const FileOutcome opened = OpenExistingFile(path, file);
  if (opened.code == kFileNotFound && expected == nullptr) return CreateWithTableImage(path, image);
  if (opened.code != kFileOk) return Failed(result, opened, "open");
  // Held from the check to the sync: a second copy saving at the same moment must not check
  // between this one's check and its write, or one of the two edits would be lost unseen.
  if (const FileOutcome locked = LockFileForWriting(file, kLockWaitSeconds);
      locked.code != kFileOk) {
    CloseFile(file);
    if (expected != nullptr) result.detail = " (changed on disk)";
    return Failed(result, locked, "open");
  }
  FileStart before;
  const char* step = "";
  if (const FileOutcome read = ReadStartAsItIs(file, before, step); read.code != kFileOk) {
    CloseFile(file);
    return Failed(result, read, step);
  }
  if (expected != nullptr && !IsAsExpected(before, *expected)) {
    CloseFile(file);
    result.detail = " (changed on disk)";
    return Failed(result, FileOutcome{kAccessDenied, 0}, "open");
  }
  // A file too short for a table is no track file, as loading it would say; writing a table
  // over it would lose what it is.
  if (before.identity.size < static_cast<std::int64_t>(kTrackFileSize)) {
    CloseFile(file);
    return Failed(result, FileOutcome{kReadFault, 0}, "read");
  }
  return OverwriteStart(file, image, before);
}
