#include "app/text_commands.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "console/services/file_errors.h"
#include "console/services/files.h"
#include "console/services/report.h"
#include "track/image_write.h"
#include "track/table.h"
#include "track/text_form.h"

namespace {

constexpr int kCommandFailed = 1;

// "quorvax: NAME: WORDS" on standard error, the name shown visibly.
void ReportProblem(std::string_view name, std::string_view words) {
  std::fflush(stdout);  // keeps the order of the two streams on one terminal
  WriteReportLine(ProblemLine(name, words));
}

int ReportFileError(std::string_view name, const FileOutcome& outcome) {
  ReportText words;
  AppendFileError(words, outcome);
  ReportProblem(name, TextView(words));
  return outcome.code;
}

// ---- --dump ----

// Opens for reading only, so that read-only files (git hands textconv such copies) can be
// dumped; only plain files are read, so a FIFO cannot hang us.
FileOutcome ReadTrackImage(std::string_view name, TrackTableImage& image,
                           std::uint64_t& bytes_after) {
  FileHandle file;
  if (const FileOutcome opened = OpenFileForReading(name, file); opened.code != kFileOk)
    return opened;
  FileOutcome outcome = ReadFileStart(file, &image, kTrackFileSize);
  FileIdentity identity;
  if (outcome.code == kFileOk) outcome = IdentifyFile(file, identity);
  // The size is taken after the read: the file may have grown since it was opened.
  if (outcome.code == kFileOk && identity.size > static_cast<std::int64_t>(kTrackFileSize))
    bytes_after = static_cast<std::uint64_t>(identity.size) - kTrackFileSize;
  CloseFile(file);
  return outcome;
}

// Writes to standard output; a failure keeps the errno of the first one in output_error.
bool WriteOut(std::string_view text, int& output_error) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size()) return true;
  if (output_error == 0) output_error = errno;
  return false;
}

// The line --textconv prints for a file that is not a track file, so that git shows a change
// to such a file as a change of this line instead of stopping. A file too short for a table
// (the one failure to read that can be told from its size) is shown whole, in hex.
bool WriteNotATrackFile(std::string_view name, const FileOutcome& outcome, int& output_error) {
  const int code = outcome.code;
  static unsigned char bytes[kTrackFileSize];
  std::size_t count = 0;
  bool short_file = false;
  FileHandle file;
  FileIdentity identity;
  if (code == kReadFault && OpenFileForReading(name, file, &identity).code == kFileOk) {
    short_file = identity.size < static_cast<std::int64_t>(kTrackFileSize) &&
                 ReadFileAt(file, 0, bytes, sizeof bytes, count).code == kFileOk &&
                 count < kTrackFileSize;
    CloseFile(file);
  }
  static char line[64 + 2 * kTrackFileSize];
  int length = 0;
  if (short_file) {
    length = std::snprintf(line, sizeof line, "# not a track file: %zu byte%s, fewer than %zu%s",
                           count, count == 1 ? "" : "s", kTrackFileSize, count > 0 ? ": " : "");
    for (std::size_t i = 0; i < count; ++i)
      length += std::snprintf(line + length, sizeof line - length, "%02X", bytes[i]);
  } else {
    ReportText words;
    AppendFileError(words, outcome);  // "access denied (is a directory)"
    const std::string_view shown = TextView(words);
    length = std::snprintf(line, sizeof line, "# not a track file: %.*s",
                           static_cast<int>(shown.size()), shown.data());
  }
  line[length++] = '\n';
  return WriteOut(std::string_view(line, static_cast<std::size_t>(length)), output_error);
}

// ---- --import ----

// The text's name in messages.
std::string_view TextShownName(std::string_view text_name) {
  return text_name == "-" ? "(standard input)" : text_name;
}

// True when the track file is the very file the text is read from (under its name, another
// link to it, or standard input), which writing the table would destroy, as cp refuses to copy
// a file over itself. A track file that cannot be opened is not that file.
bool TrackFileIsTheText(FileHandle text, std::string_view track_name) {
  FileIdentity text_identity;
  FileIdentity track_identity;
  FileHandle track;
  if (IdentifyFile(text, text_identity).code != kFileOk) return false;
  if (OpenFileForReading(track_name, track, &track_identity).code != kFileOk) return false;
  CloseFile(track);
  return text_identity.device == track_identity.device &&
         text_identity.inode == track_identity.inode;
}

// How reading the text went: a failed file step, or the text and the track file found to be one.
struct TextRead {
  FileOutcome outcome;
  bool same_file = false;
};

// Reads the whole text into the reader, stopping at its first mistake; nothing is read when the
// track file is the text itself. A mistake in the text is the reader's, not a file error.
TextRead ReadTextInto(std::string_view text_name, std::string_view track_name,
                      TableTextReader& reader) {
  const bool standard_input = text_name == "-";
  FileHandle text{STDIN_FILENO};
  TextRead read;
  if (!standard_input) {
    read.outcome = OpenTextForReading(text_name, text);
    if (read.outcome.code != kFileOk) return read;
  }
  read.same_file = TrackFileIsTheText(text, track_name);
  if (read.same_file) {
    if (!standard_input) CloseFile(text);
    return read;
  }
  StartTableText(reader);
  static char buffer[1 << 16];
  FileOutcome outcome;
  std::size_t count = 0;
  while ((outcome = ReadNextBytes(text, buffer, sizeof buffer, count)).code == kFileOk && count > 0)
    if (!ReadTableText(reader, std::string_view(buffer, count))) break;
  if (!standard_input) CloseFile(text);
  read.outcome = outcome;
  return read;
}

// "quorvax: TEXT and TRACKFILE are the same file", the names shown visibly.
void ReportSameFile(std::string_view text_name, std::string_view track_name) {
  ReportText line;
  AppendText(line, "quorvax: ");
  AppendVisible(line, TextShownName(text_name));
  AppendText(line, " and ");
  AppendVisible(line, track_name);
  AppendText(line, " are the same file");
  WriteReportLine(line);
}

// Whether the words of a code already say which step of writing the track file failed: an open
// or a creation that was refused, a read that came short, a write that stored too little.
bool StepGoesWithoutSaying(int code, std::string_view step) {
  if (step == "open" || step == "create") return code != kReadFault && code != kWriteFault;
  if (step == "read") return code == kReadFault;
  if (step == "write") return code == kWriteFault;
  return false;
}

// "quorvax: NAME: WORDS at STEP (REASON)" for a failed step of writing the track file, the step
// left out where the words say it: "short write at sync (input/output error)", but "short write
// (file too large)" for the write itself.
int ReportWriteError(std::string_view name, const ImageWriteResult& written) {
  ReportText words;
  AppendText(words, FileErrorWords(written.outcome.code));
  if (!StepGoesWithoutSaying(written.outcome.code, written.step)) {
    AppendText(words, " at ");
    AppendText(words, written.step);
  }
  AppendFileCause(words, written.outcome.cause);
  ReportProblem(name, TextView(words));
  return written.outcome.code;
}

void ReportTextMistake(std::string_view text_name, const TextFormError& error) {
  ReportText line;
  AppendText(line, "quorvax: ");
  AppendVisible(line, TextShownName(text_name));
  AppendText(line, ":");
  AppendText(line, TextView(DecimalText(static_cast<std::uint32_t>(error.line))));
  AppendText(line, ":");
  AppendText(line, TextView(DecimalText(static_cast<std::uint32_t>(error.column))));
  AppendText(line, ": ");
  AppendVisible(line, TextView(error.message));
  WriteReportLine(line);
}

}  // namespace

void ReportOutputError(int error) {
  ReportText words;
  AppendText(words, "write error");
  AppendFileCause(words, error);
  ReportProblem("standard output", TextView(words));
}

int DumpTrackFiles(std::span<const std::string_view> names, DumpKind kind) {
  int status = 0;
  bool output_failed = false;
  int output_error = 0;
  bool first = true;
  for (const std::string_view name : names) {
    TrackTableImage image;
    std::uint64_t bytes_after = 0;
    const FileOutcome read = ReadTrackImage(name, image, bytes_after);
    if (read.code != kFileOk && kind == DumpKind::kStrict) {
      ReportFileError(name, read);
      if (status == 0) status = read.code;
      continue;
    }
    if (names.size() > 1) {
      ReportText heading;
      if (!first) AppendText(heading, "\n");
      AppendText(heading, "# ");
      AppendVisible(heading, name);
      AppendText(heading, "\n");
      output_failed |= !WriteOut(TextView(heading), output_error);
    }
    first = false;
    if (read.code != kFileOk) {
      output_failed |= !WriteNotATrackFile(name, read, output_error);
      continue;
    }
    TableText text;
    WriteTableText(image, bytes_after, text);
    output_failed |= !WriteOut(TextView(text), output_error);
  }
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    if (output_error == 0) output_error = errno;
    output_failed = true;
  }
  if (output_failed) {
    ReportOutputError(output_error);
    if (status == 0) status = kCommandFailed;
  }
  return status;
}

int ImportTrackFile(std::string_view text_name, std::string_view track_name) {
  TableTextReader reader;
  const TextRead read = ReadTextInto(text_name, track_name, reader);
  if (read.outcome.code != kFileOk) return ReportFileError(TextShownName(text_name), read.outcome);
  if (read.same_file) {
    ReportSameFile(text_name, track_name);
    return kCommandFailed;
  }
  if (!EndTableText(reader)) {
    ReportTextMistake(text_name, reader.error);
    return kCommandFailed;
  }
  // Written as the editor saves: over the first 976 bytes, or a new file, put back on a failure.
  const ImageWriteResult written = WriteTableImage(track_name, reader.image, nullptr);
  if (written.outcome.code != kFileOk) return ReportWriteError(track_name, written);
  return 0;
}
