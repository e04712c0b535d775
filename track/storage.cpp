#include "track/storage.h"

#include <cstring>

#include "console/backend.h"
#include "console/services/command_line.h"
#include "console/services/files.h"
#include "console/services/report.h"
#include "track/names.h"
#include "track/rescue.h"
#include "track/table.h"

TrackFileOnDisk DiskFile;

namespace {

ImageWriteResult Failed(ImageWriteResult result, int code, const char* step) {
  result.code = code;
  result.step = step;
  return result;
}

// The place named in the fatal error report: the step and the file.
[[noreturn]] void FailFileStep(int code, std::string_view step, std::string_view path,
                               std::string_view detail = "") {
  ReportText place;
  AppendPlain(place, step);
  AppendPlain(place, " ");
  AppendPlain(place, path);
  AppendPlain(place, detail);
  FatalError(code, ReportView(place));
}

[[noreturn]] void FailWrite(const ImageWriteResult& result, std::string_view path) {
  FailFileStep(result.code, result.step, path, result.detail);
}

void Check(int code, std::string_view step) {
  if (code != kFileOk) FailFileStep(code, step, TextView(DiskFile.path));
}

bool CanOpen(std::string_view path) {
  FileHandle file;
  if (OpenExistingFile(path, file) != kFileOk) return false;
  return CloseFile(file) == kFileOk;
}

// The name as found on disk: a given name may lead to an entry of another letter case.
Text<255> FoundTrackFilePath() {
  Text<255> found;
  NameOnDisk(TextView(TrackFilePath()), found);
  return found;
}

// Reads the first 976 bytes into the copy of the disk, and only then into the table. In view
// mode the file is opened for reading only, so that read-only files and other users' files can
// be shown.
void LoadTrackFile() {
  FileHandle file;
  const std::string_view path = TextView(DiskFile.path);
  Check(ViewOnly ? OpenFileForReading(path, file) : OpenExistingFile(path, file), "open");
  int code = IdentifyFile(file, DiskFile.identity);
  if (code == kFileOk) code = ReadFileStart(file, &DiskFile.image, kTrackFileSize);
  if (code != kFileOk) {
    CloseFile(file);
    FailFileStep(code, "read", TextView(DiskFile.path));
  }
  Check(CloseFile(file), "close");
  TrackTable = DiskFile.image;
  DiskFile.present = true;
}

void CreateTrackFile() {
  ClearTrackTable();
  const ImageWriteResult result = CreateWithTableImage(TextView(DiskFile.path), TrackTable);
  if (result.code != kFileOk) FailWrite(result, TextView(DiskFile.path));
  DiskFile.image = TrackTable;
  DiskFile.identity = result.identity;
  DiskFile.present = true;
}

// A file's identity and first bytes as they are before a write: compared with what is expected,
// and put back when the write fails.
struct FileStart {
  FileIdentity identity;
  TrackTableImage bytes{};
  std::size_t length = 0;  // the file's first bytes held, at most 976
};

int ReadStartAsItIs(FileHandle file, FileStart& start) {
  const int code = IdentifyFile(file, start.identity);
  if (code != kFileOk) return code;
  const auto size = static_cast<std::size_t>(start.identity.size);
  start.length = size < kTrackFileSize ? size : kTrackFileSize;
  return start.length > 0 ? ReadFileStart(file, &start.bytes, start.length) : kFileOk;
}

bool IsAsExpected(const FileStart& start, const TrackFileOnDisk& expected) {
  return SameFileUnchanged(start.identity, expected.identity) &&
         std::memcmp(&start.bytes, &expected.image, sizeof start.bytes) == 0;
}

// Puts back the first bytes that a failed write overwrote, and the old length of a file that
// was shorter than the image; then syncs, as far as the fault lets any of it through.
void PutBack(FileHandle file, const FileStart& before, std::size_t overwritten) {
  WriteFileStart(file, &before.bytes, overwritten < before.length ? overwritten : before.length);
  if (before.identity.size < static_cast<std::int64_t>(kTrackFileSize))
    SetFileLength(file, before.identity.size);
  SyncFile(file);
}

// Writes the image over the start of the open file and syncs it, or puts back what it
// overwrote; closes the file either way.
ImageWriteResult OverwriteStart(FileHandle& file, const TrackTableImage& image,
                                const FileStart& before) {
  ImageWriteResult result;
  const char* step = "write";
  std::size_t written = 0;
  int code = WriteFileStart(file, &image, kTrackFileSize, &written);
  if (code == kFileOk) {
    step = "sync";
    code = SyncFile(file);
    if (code != kFileOk) written = kTrackFileSize;
  }
  if (code != kFileOk) {
    PutBack(file, before, written);
    result.wrote_file = IdentifyFile(file, result.identity) == kFileOk;
    CloseFile(file);
    return Failed(result, code, step);
  }
  code = IdentifyFile(file, result.identity);
  const int closed = CloseFile(file);
  if (code != kFileOk) return Failed(result, code, "write");
  if (closed != kFileOk) return Failed(result, closed, "close");
  return result;
}

}  // namespace

ImageWriteResult CreateWithTableImage(std::string_view path, const TrackTableImage& image) {
  ImageWriteResult result;
  FileHandle file;
  const int created = CreateNewFile(path, file);
  if (created != kFileOk) return Failed(result, created, "create");
  const char* step = "write";
  int code = IdentifyFile(file, result.identity);
  if (code == kFileOk) code = WriteFileStart(file, &image, kTrackFileSize);
  if (code == kFileOk) {
    step = "sync";
    code = SyncFile(file);
  }
  if (code == kFileOk) code = IdentifyFile(file, result.identity);
  if (code == kFileOk) {
    step = "close";
    code = CloseFile(file);
  } else {
    CloseFile(file);
  }
  if (code != kFileOk) {
    RemoveFileIfSame(path, result.identity);
    return Failed(result, code, step);
  }
  return result;
}

ImageWriteResult WriteTableImage(std::string_view path, const TrackTableImage& image,
                                 const TrackFileOnDisk* expected) {
  ImageWriteResult result;
  FileHandle file;
  const int opened = OpenExistingFile(path, file);
  if (opened == kFileNotFound && expected == nullptr) return CreateWithTableImage(path, image);
  if (opened != kFileOk) return Failed(result, opened, "open");
  FileStart before;
  if (const int code = ReadStartAsItIs(file, before); code != kFileOk) {
    CloseFile(file);
    return Failed(result, code, "read");
  }
  if (expected != nullptr && !IsAsExpected(before, *expected)) {
    CloseFile(file);
    result.detail = " (changed on disk)";
    return Failed(result, kAccessDenied, "open");
  }
  return OverwriteStart(file, image, before);
}

bool TrackFileExists() {
  if (CurrentFile.track_file_name.length == 0) return false;
  return CanOpen(TextView(FoundTrackFilePath()));
}

void EndWithFileNotViewable(int code) {
  AddExitNote(ProblemLine(TextView(TrackFilePath()), FileErrorWords(code)));
  EndProgram(code);
}

void OpenTrackFile() {
  // The table is about to be replaced: whatever it held is no longer anyone's unsaved edits.
  DiskFile.present = false;
  DiskFile.path = FoundTrackFilePath();
  if (ViewOnly || (CurrentFile.track_file_name.length > 0 && CanOpen(TextView(DiskFile.path))))
    LoadTrackFile();
  else
    CreateTrackFile();
}

void DropTrackFile() {
  DiskFile.present = false;
}

void SaveTrackFile() {
  if (ViewOnly) return;
  const ImageWriteResult result = WriteTableImage(TextView(DiskFile.path), TrackTable, &DiskFile);
  if (result.code != kFileOk) {
    // The file's bytes after the table are still the loaded ones after a write of our own
    // that was put back, so the rescue may copy them.
    if (result.wrote_file) DiskFile.identity = result.identity;
    RescueUnsavedEdits();
    FailWrite(result, TextView(DiskFile.path));
  }
  DiskFile.identity = result.identity;
  DiskFile.image = TrackTable;
}
