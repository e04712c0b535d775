#include "console/services/report.h"

#include <unistd.h>

#include <cerrno>

namespace {

constexpr std::size_t kNotesCapacity = 2048;
char notes[kNotesCapacity];
std::size_t notes_length = 0;

void AppendByte(ReportText& text, char c) {
  if (text.length < ReportText::kCapacity) text.chars[text.length++] = c;
}

void AppendHex(ReportText& text, unsigned char byte) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  AppendPlain(text, "\\x");
  AppendByte(text, kDigits[byte >> 4]);
  AppendByte(text, kDigits[byte & 15]);
}

// The length of the valid UTF-8 character at the start of bytes, or 0 when it is not one, is
// overlong, a surrogate, beyond U+10FFFF, or a C1 control (U+0080-U+009F), which terminals act on.
std::size_t Utf8CharacterLength(std::string_view bytes) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  char32_t code = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07;
  } else {
    return 0;
  }
  if (bytes.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(i) & 0x3F);
  }
  static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kSmallest[length] || code > 0x10FFFF) return 0;
  if (code >= 0xD800 && code <= 0xDFFF) return 0;
  if (code <= 0x9F) return 0;
  return length;
}

void WriteAll(int descriptor, const char* data, std::size_t length) {
  while (length > 0) {
    const ssize_t written = write(descriptor, data, length);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    data += written;
    length -= static_cast<std::size_t>(written);
  }
}

}  // namespace

void AppendPlain(ReportText& text, std::string_view words) {
  for (char c : words) AppendByte(text, c);
}

void AppendVisible(ReportText& text, std::string_view name) {
  std::size_t i = 0;
  while (i < name.size()) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (c == 27) {
      AppendPlain(text, "\\e");
      ++i;
    } else if (c < 32 || c == 127) {
      AppendHex(text, c);
      ++i;
    } else if (c < 128) {
      AppendByte(text, static_cast<char>(c));
      ++i;
    } else if (const std::size_t length = Utf8CharacterLength(name.substr(i)); length > 0) {
      AppendPlain(text, name.substr(i, length));
      i += length;
    } else {
      AppendHex(text, c);
      ++i;
    }
  }
}

ReportText ProblemLine(std::string_view name, std::string_view words) {
  ReportText line;
  AppendPlain(line, "quorvax: ");
  AppendVisible(line, name);
  AppendPlain(line, ": ");
  AppendPlain(line, words);
  return line;
}

ReportText FatalErrorLine(int code, std::string_view place) {
  ReportText line;
  AppendPlain(line, "Runtime error ");
  const int shown = code < 0 ? 0 : code % 1000;
  AppendByte(line, static_cast<char>('0' + shown / 100));
  AppendByte(line, static_cast<char>('0' + shown / 10 % 10));
  AppendByte(line, static_cast<char>('0' + shown % 10));
  AppendPlain(line, " at ");
  AppendVisible(line, place);
  AppendByte(line, '.');
  return line;
}

void AddExitNote(const ReportText& line) {
  if (notes_length + line.length + 1 > kNotesCapacity) return;
  for (std::size_t i = 0; i < line.length; ++i) notes[notes_length++] = line.chars[i];
  notes[notes_length++] = '\n';
}

std::string_view ExitNotes() {
  return std::string_view(notes, notes_length);
}

void ClearExitNotes() {
  notes_length = 0;
}

void WriteReportLine(const ReportText& line) {
  WriteAll(STDERR_FILENO, line.chars, line.length);
  WriteAll(STDERR_FILENO, "\n", 1);
}

void WriteExitNotes() {
  WriteAll(STDERR_FILENO, notes, notes_length);
}
