#include "app/text_commands.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "console/services/files.h"
#include "console/services/report.h"
#include "track/storage.h"
#include "track/table.h"
#include "track/text_form.h"

namespace {

constexpr int kCommandFailed = 1;

// "quorvax: NAME: WORDS" on standard error, the name shown visibly.
void ReportProblem(std::string_view name, std::string_view words) {
  std::fflush(stdout);  // keeps the order of the two streams on one terminal
  WriteReportLine(ProblemLine(name, words));
}

int ReportFileError(std::string_view name, int code) {
  ReportProblem(name, FileErrorWords(code));
  return code;
}

// ---- --dump ----

// Opens for reading only, so that read-only files (git hands textconv such copies) can be
// dumped; only plain files are read, so a FIFO cannot hang us.
int ReadTrackImage(std::string_view name, TrackTableImage& image, std::uint64_t& bytes_after) {
  FileHandle file;
  if (const int opened = OpenFileForReading(name, file); opened != kFileOk) return opened;
  int code = ReadFileStart(file, &image, kTrackFileSize);
  FileIdentity identity;
  if (code == kFileOk) code = IdentifyFile(file, identity);
  // The size is taken after the read: the file may have grown since it was opened.
  if (code == kFileOk && identity.size > static_cast<std::int64_t>(kTrackFileSize))
    bytes_after = static_cast<std::uint64_t>(identity.size) - kTrackFileSize;
  CloseFile(file);
  return code;
}

bool WriteOut(std::string_view text) {
  return std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
}

// The line --textconv prints for a file that is not a track file, so that git shows a change
// to such a file as a change of this line instead of stopping. A file too short for a table
// (the one failure to read that can be told from its size) is shown whole, in hex.
bool WriteNotATrackFile(std::string_view name, int code) {
  static unsigned char bytes[kTrackFileSize];
  std::size_t count = 0;
  bool short_file = false;
  FileHandle file;
  if (code == kReadFault && OpenFileForReading(name, file) == kFileOk) {
    FileIdentity identity;
    short_file = IdentifyFile(file, identity) == kFileOk &&
                 identity.size < static_cast<std::int64_t>(kTrackFileSize) &&
                 ReadFileAt(file, 0, bytes, sizeof bytes, count) == kFileOk &&
                 count < kTrackFileSize;
    CloseFile(file);
  }
  static char line[64 + 2 * kTrackFileSize];
  int length = 0;
  if (short_file) {
    length = std::snprintf(line, sizeof line, "# not a track file: %zu bytes, fewer than %zu%s",
                           count, kTrackFileSize, count > 0 ? ": " : "");
    for (std::size_t i = 0; i < count; ++i)
      length += std::snprintf(line + length, sizeof line - length, "%02X", bytes[i]);
  } else {
    length = std::snprintf(line, sizeof line, "# not a track file: %s", FileErrorWords(code));
  }
  line[length++] = '\n';
  return WriteOut(std::string_view(line, static_cast<std::size_t>(length)));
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
  if (descriptor < 0) return FileErrorCode(errno, text_name);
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

}  // namespace

int DumpTrackFiles(std::span<const std::string_view> names, DumpKind kind) {
  int status = 0;
  bool output_failed = false;
  bool first = true;
  for (const std::string_view name : names) {
    TrackTableImage image;
    std::uint64_t bytes_after = 0;
    const int code = ReadTrackImage(name, image, bytes_after);
    if (code != kFileOk && kind == DumpKind::kStrict) {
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
    if (code != kFileOk) {
      output_failed |= !WriteNotATrackFile(name, code);
      continue;
    }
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
  // Written as the editor saves: over the first 976 bytes, or a new file, put back on a failure.
  const ImageWriteResult written = WriteTableImage(track_name, reader.image, nullptr);
  if (written.code != kFileOk) return ReportFileError(track_name, written.code);
  return 0;
}
