#include "app/text_commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>

#include "console/files.h"
#include "console/report.h"
#include "track/table.h"
#include "track/text_form.h"

namespace {

constexpr int kCommandFailed = 1;

const char* FileErrorText(int code) {
  switch (code) {
    case kFileNotFound: return "file not found";
    case kPathNotFound: return "path not found";
    case kTooManyOpenFiles: return "too many open files";
    case kAccessDenied: return "access denied";
    case kReadFault: return "short read";
    case kWriteFault: return "short write";
    default: return "file error";
  }
}

// "quorvax: NAME: WORDS" on standard error, the name shown visibly.
void ReportProblem(std::string_view name, std::string_view words) {
  std::fflush(stdout);  // keeps the order of the two streams on one terminal
  ReportText line;
  AppendPlain(line, "quorvax: ");
  AppendVisible(line, name);
  AppendPlain(line, ": ");
  AppendPlain(line, words);
  WriteReportLine(line);
}

int ReportFileError(std::string_view name, int code) {
  ReportProblem(name, FileErrorText(code));
  return code;
}

bool IsDirectory(std::string_view name) {
  struct stat status;
  return stat(std::string(name.empty() ? "." : name).c_str(), &status) == 0 &&
         S_ISDIR(status.st_mode);
}

// The code of a failed open or create, as the editor's file service gives it.
int OpenErrorCode(int error, std::string_view name) {
  switch (error) {
    case ENOENT: return IsDirectory(DirectoryOfPath(name)) ? kFileNotFound : kPathNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return kPathNotFound;
    case EMFILE:
    case ENFILE: return kTooManyOpenFiles;
    case ENOSPC:
    case EDQUOT: return kWriteFault;
    default: return kAccessDenied;
  }
}

// Reads up to size bytes from the start of the file; the count read, or -1 on an error.
ssize_t ReadStart(int descriptor, void* buffer, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t count =
        pread(descriptor, static_cast<char*>(buffer) + done, size - done, static_cast<off_t>(done));
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return -1;
    if (count == 0) break;
    done += static_cast<std::size_t>(count);
  }
  return static_cast<ssize_t>(done);
}

// Writes size bytes at the start of the file; done tells how many reached it.
bool WriteStart(int descriptor, const void* buffer, std::size_t size, std::size_t& done) {
  done = 0;
  while (done < size) {
    const ssize_t count = pwrite(descriptor, static_cast<const char*>(buffer) + done, size - done,
                                 static_cast<off_t>(done));
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return false;
    done += static_cast<std::size_t>(count);
  }
  return true;
}

// ---- --dump ----

// Opens for reading only, so that read-only files (git hands textconv such copies) can be
// dumped; without blocking, so that a FIFO cannot hang us; and only plain files are read.
int ReadTrackImage(std::string_view name, TrackTableImage& image, std::uint64_t& bytes_after) {
  const int descriptor =
      open(std::string(name).c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (descriptor < 0) return OpenErrorCode(errno, name);
  struct stat status;
  int code = kFileOk;
  if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
    code = kAccessDenied;
  } else if (ReadStart(descriptor, &image, kTrackFileSize) !=
             static_cast<ssize_t>(kTrackFileSize)) {
    code = kReadFault;
  } else if (status.st_size > static_cast<off_t>(kTrackFileSize)) {  // it may have grown since
    bytes_after = static_cast<std::uint64_t>(status.st_size) - kTrackFileSize;
  }
  close(descriptor);
  return code;
}

bool WriteOut(std::string_view text) {
  return std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
}

// ---- --import ----

// The text's name in messages.
std::string_view TextShownName(std::string_view text_name) {
  return text_name == "-" ? "(standard input)" : text_name;
}

// Reads the whole text into the reader, stopping at its first mistake. Returns the file error
// code of reading it; a mistake in the text is the reader's, not a file error.
int ReadTextInto(std::string_view text_name, TableTextReader& reader) {
  const bool standard_input = text_name == "-";
  const int descriptor =
      standard_input ? STDIN_FILENO : open(std::string(text_name).c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return OpenErrorCode(errno, text_name);
  StartTableText(reader);
  static char buffer[1 << 16];
  int code = kFileOk;
  while (true) {
    const ssize_t count = read(descriptor, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) code = errno == EISDIR ? kAccessDenied : kReadFault;
    if (count <= 0) break;
    if (!ReadTableText(reader, std::string_view(buffer, static_cast<std::size_t>(count)))) break;
  }
  if (!standard_input) close(descriptor);
  return code;
}

void ReportTextMistake(std::string_view text_name, const TextFormError& error) {
  ReportText line;
  AppendPlain(line, "quorvax: ");
  AppendVisible(line, TextShownName(text_name));
  AppendPlain(line, ":");
  AppendPlain(line, TextView(DecimalText(static_cast<std::uint32_t>(error.line))));
  AppendPlain(line, ":");
  AppendPlain(line, TextView(DecimalText(static_cast<std::uint32_t>(error.column))));
  AppendPlain(line, ": ");
  AppendVisible(line, TextView(error.message));
  WriteReportLine(line);
}

// Puts the file back as it was after a write that failed part way: the bytes it overwrote, its
// length, or no file at all when this step created it.
void UndoWrite(int descriptor, std::string_view name, bool created, const unsigned char* old_bytes,
               std::size_t old_count, off_t old_size, std::size_t written) {
  if (created) {
    unlink(std::string(name).c_str());
    return;
  }
  std::size_t restored = 0;
  WriteStart(descriptor, old_bytes, written < old_count ? written : old_count, restored);
  if (static_cast<off_t>(written) > old_size) {
    const int ignored = ftruncate(descriptor, old_size);
    (void)ignored;
  }
  fsync(descriptor);
}

// Writes the image over the first 976 bytes of the named plain file, keeping its length when it
// is longer, or creates the file with exactly those bytes. A file without any write permission
// is read-only for everyone, the superuser included. A new file is never created through a
// symlink. When a step fails the file is left as it was, as far as the fault allows.
int WriteImageOverFile(std::string_view name, const TrackTableImage& image) {
  const std::string path(name);
  bool created = false;
  int descriptor = open(path.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (descriptor < 0 && errno == ENOENT) {
    descriptor =
        open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
    created = descriptor >= 0;
  }
  if (descriptor < 0) return errno == EEXIST ? kAccessDenied : OpenErrorCode(errno, name);

  struct stat status;
  if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) ||
      (!created && (status.st_mode & 0222) == 0)) {
    close(descriptor);
    return kAccessDenied;
  }
  const int status_flags = fcntl(descriptor, F_GETFL);
  if (status_flags != -1) fcntl(descriptor, F_SETFL, status_flags & ~O_NONBLOCK);

  unsigned char old_bytes[kTrackFileSize];
  const ssize_t old_count = created ? 0 : ReadStart(descriptor, old_bytes, sizeof old_bytes);
  if (old_count < 0) {
    close(descriptor);
    return kReadFault;
  }

  // Past the file size limit a write must come back short instead of ending the program.
  std::signal(SIGXFSZ, SIG_IGN);
  std::size_t written = 0;
  if (!WriteStart(descriptor, &image, kTrackFileSize, written) || fsync(descriptor) != 0) {
    UndoWrite(descriptor, name, created, old_bytes, static_cast<std::size_t>(old_count),
              status.st_size, written);
    close(descriptor);
    return kWriteFault;
  }
  return close(descriptor) == 0 || errno == EINTR ? kFileOk : kWriteFault;
}

}  // namespace

int DumpTrackFiles(std::span<const std::string_view> names) {
  int status = 0;
  bool output_failed = false;
  bool first = true;
  for (const std::string_view name : names) {
    TrackTableImage image;
    std::uint64_t bytes_after = 0;
    const int code = ReadTrackImage(name, image, bytes_after);
    if (code != kFileOk) {
      ReportFileError(name, code);
      if (status == 0) status = code;
      continue;
    }
    if (names.size() > 1) {
      ReportText heading;
      if (!first) AppendPlain(heading, "\n");
      AppendPlain(heading, "# ");
      AppendVisible(heading, name);
      AppendPlain(heading, "\n");
      output_failed |= !WriteOut(ReportView(heading));
    }
    first = false;
    TableText text;
    WriteTableText(image, bytes_after, text);
    output_failed |= !WriteOut(TableTextView(text));
  }
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) output_failed = true;
  if (output_failed) {
    ReportProblem("standard output", "write error");
    if (status == 0) status = kCommandFailed;
  }
  return status;
}

int ImportTrackFile(std::string_view text_name, std::string_view track_name) {
  TableTextReader reader;
  const int read = ReadTextInto(text_name, reader);
  if (read != kFileOk) return ReportFileError(TextShownName(text_name), read);
  if (!EndTableText(reader)) {
    ReportTextMistake(text_name, reader.error);
    return kCommandFailed;
  }
  const int written = WriteImageOverFile(track_name, reader.image);
  if (written != kFileOk) return ReportFileError(track_name, written);
  return 0;
}
