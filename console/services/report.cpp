/*
 * Builds lines in fixed-size texts and keeps those meant for the program's end in file-wide
 * buffers, which WriteExitNotes sends to standard error. Names go through AppendVisible, while the
 * words around them are appended unchanged.
 */
#include "console/services/report.h"

#include <unistd.h>

#include <cerrno>

#include "console/text.h"
#include "console/utf8.h"

namespace {

// Written by AddExitNote and ClearExitNotes, read by ExitNotes and WriteExitNotes.
Text<2048> notes;

// Written by SetFatalReport, read by WriteExitNotes.
ReportText fatal_report;
// Printed only below a fatal line; without one WriteExitNotes skips it.
ReportText fatal_reason;

void AppendHex(ReportText& text, unsigned char byte) {
  AppendText(text, "\\x");
  AppendText(text, TextView(HexText(byte, 2)));
}

// The length of the valid UTF-8 character at the start of bytes, or 0 when it is not one or is a
// C1 control (U+0080-U+009F), which terminals act on.
std::size_t Utf8CharacterLength(std::string_view bytes) {
  const Utf8Decoded utf8 =
      DecodeUtf8(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  // ASCII is refused here too, but AppendVisible has dealt with it before it calls. U+00A0 is the
  // first character let through.
  if (utf8.status != Utf8Status::kCharacter || utf8.character <= 0x9F) return 0;
  return utf8.length;
}

void WriteAll(int descriptor, const char* data, std::size_t length) {
  while (length > 0) {
    const ssize_t written = write(descriptor, data, length);
    // The signal came before any byte went out, so the same bytes are tried again.
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    // A write may take only a part: after 3 of 10 bytes, the next one starts at the fourth with 7
    // left.
    data += written;
    length -= static_cast<std::size_t>(written);
  }
}

}  // namespace

void AppendVisible(ReportText& text, std::string_view name) {
  std::size_t i = 0;
  while (i < name.size()) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (c == 27) {
      AppendText(text, "\\e");
      ++i;
    } else if (c < 32 || c == 127) {
      AppendHex(text, c);
      ++i;
    } else if (c < 128) {
      AppendChar(text, c);
      ++i;
    } else if (const std::size_t length = Utf8CharacterLength(name.substr(i)); length > 0) {
      AppendText(text, name.substr(i, length));
      i += length;
    } else {
      // Only this byte is escaped and decoding starts afresh at the next, so a valid character
      // after a broken byte still shows.
      AppendHex(text, c);
      ++i;
    }
  }
}

ReportText ProblemLine(std::string_view name, std::string_view words) {
  ReportText line;
  AppendText(line, "quorvax: ");
  AppendVisible(line, name);
  AppendText(line, ": ");
  AppendText(line, words);
  return line;
}

ReportText FatalErrorLine(int code, std::string_view place) {
  ReportText line;
  AppendText(line, "Runtime error ");
  // Keeps the code within three digits: 1205 becomes 205, and a negative code becomes 0.
  const int shown = code < 0 ? 0 : code % 1000;
  AppendText(line, TextView(DecimalText(static_cast<std::uint64_t>(shown), 3)));
  AppendText(line, " at ");
  AppendVisible(line, place);
  AppendChar(line, '.');
  return line;
}

void AddExitNote(const ReportText& line) {
  // The 1 is for the line feed: with 2000 bytes held, a line of 47 still fits and one of 48 is
  // dropped.
  if (notes.length + line.length + 1 > notes.kCapacity) return;
  AppendText(notes, TextView(line));
  AppendChar(notes, '\n');
}

std::string_view ExitNotes() {
  return TextView(notes);
}

void ClearExitNotes() {
  notes.length = 0;
  fatal_report.length = 0;
  fatal_reason.length = 0;
}

void SetFatalReport(const ReportText& line, std::string_view reason) {
  fatal_report = line;
  SetText(fatal_reason, reason);
}

void WriteReportLine(const ReportText& line) {
  const std::string_view text = TextView(line);
  WriteAll(STDERR_FILENO, text.data(), text.size());
  WriteAll(STDERR_FILENO, "\n", 1);
}

void WriteExitNotes() {
  if (fatal_report.length > 0) WriteReportLine(fatal_report);
  if (fatal_report.length > 0 && fatal_reason.length > 0) WriteReportLine(fatal_reason);
  const std::string_view all_notes = TextView(notes);
  WriteAll(STDERR_FILENO, all_notes.data(), all_notes.size());
}
