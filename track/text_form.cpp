/*
 * Turns a table image into lines of text and back. Writing walks the entries and escapes their
 * text byte by byte. Reading is a state machine kept wholly in a TableTextReader, so a piece may
 * end inside a character, an escape or a line. Bytes are sorted by the kind of line they stand in,
 * joined into characters, and then read by the number or text rules of the current field, while
 * tabs and line ends close fields. The first failure is latched and stops the reading. The calls
 * go StartTableText, ReadTableText as often as needed, then EndTableText.
 */
#include "track/text_form.h"

#include <cstring>

#include "console/cp437.h"
#include "console/utf8.h"

namespace {

// Above both 16 and 255, so a capped value still fails the range checks, and small enough that ten
// times it plus a digit cannot overflow. 99999 is read as 9, 99, 999, then 9999 is cut to 1000 and
// stays there.
constexpr unsigned kNumberCap = 1000;  // a number field's value stops growing here

// The fields of an entry line: the entry number first, then the entry's fields by their numbers
// (FieldNumbered), so that the last one, MH, is field kEntryFieldCount.
constexpr int kEntryNumberField = 0;

// ---- Writing ----

// These append to a table's text and to the messages of its reading alike.
template <std::size_t Max>
void AppendDecimal(Text<Max>& text, std::uint64_t value) {
  AppendText(text, TextView(DecimalText(value)));
}

template <std::size_t Max>
void AppendUtf8(Text<Max>& text, char32_t character) {
  const Utf8Bytes utf8 = EncodeUtf8(character);
  AppendText(text, std::string_view(utf8.bytes, utf8.length));
}

// The named escape of a byte, or nullptr when it has none.
const char* NamedEscape(unsigned char byte) {
  switch (byte) {
    case 0: return "\\0";
    case 9: return "\\t";
    case 10: return "\\n";
    case 13: return "\\r";
    case 27: return "\\e";
    case '\\': return "\\\\";
    default: return nullptr;
  }
}

// Named escapes are tried first, since the backslash is also a printable byte and must not be
// written bare. Byte 65 gives A, 130 the UTF-8 form of its glyph, and 7, 127 and 255 fall through
// to \x and two digits.
template <std::size_t Max>
void AppendFieldByte(Text<Max>& text, unsigned char byte) {
  if (const char* escape = NamedEscape(byte)) {
    AppendText(text, escape);
  } else if (byte >= 32 && byte <= 126) {
    AppendChar(text, byte);
  } else if (byte >= 128 && byte <= 254) {
    AppendUtf8(text, Cp437ToUnicode(byte));
  } else {
    AppendText(text, "\\x");
    AppendText(text, TextView(HexText(byte, 2)));
  }
}

// The text field's bytes up to its last non-zero byte, so zeros inside the text and bytes kept
// after its end survive.
void AppendField(TableText& text, const TrackEntry& entry, EntryField field) {
  // The bytes 'A', 0, 'B' and then zeros give A\0B. The trailing zeros may be left out because
  // StartTableText zeroes the image before reading.
  const unsigned char* bytes = FieldBytes(entry, field);
  int length = FieldWidth(field);
  while (length > 0 && bytes[length - 1] == 0) --length;
  for (int i = 0; i < length; ++i) AppendFieldByte(text, bytes[i]);
}

// ---- Reading ----

using Message = Text<160>;

// Later failures are dropped, so the error kept is the earliest one. The line is taken from the
// reader, so a failure must be reported before StartLine moves on.
void Fail(TableTextReader& reader, int column, const Message& message) {
  if (reader.failed) return;
  reader.failed = true;
  reader.error.line = reader.line;
  reader.error.column = column;
  reader.error.message = message;
}

void Fail(TableTextReader& reader, int column, std::string_view words) {
  Message message;
  SetText(message, words);
  Fail(reader, column, message);
}

// The advice is built by the writer's own AppendFieldByte, so it shows a form the reader accepts:
// byte 13 is answered with \r.
void FailRawControl(TableTextReader& reader, int column, unsigned char byte) {
  Message message;
  SetText(message, "raw control character (byte ");
  AppendDecimal(message, byte);
  AppendText(message, "): write it as ");
  AppendFieldByte(message, byte);
  Fail(reader, column, message);
}

void FailNoCodePageByte(TableTextReader& reader, int column, char32_t character) {
  Message message;
  SetText(message, "character U+");
  AppendText(message, TextView(HexText(character, 4)));  // at least four digits, as U+ is written
  AppendText(message, " has no code page 437 byte");
  // The glyph of 255 is a no-break space, which no reader could tell from a blank.
  if (character == 0xA0) AppendText(message, "; write byte 255 as \\xFF");
  Fail(reader, column, message);
}

void FailUnknownEscape(TableTextReader& reader, char32_t character) {
  Message message;
  SetText(message, "unknown escape \\");
  AppendUtf8(message, character);
  Fail(reader, reader.escape_column, message);
}

void StoreByte(TableTextReader& reader, unsigned char byte, int column) {
  const EntryField field = FieldNumbered(reader.field);
  const int width = FieldWidth(field);
  // field_length is also the index of the next byte, so this test keeps the store inside the
  // field: byte 20 of a Track String fits, byte 21 fails. Escaped zeros count too.
  if (reader.field_length == width) {
    Message message;
    SetText(message, FieldName(field));
    AppendText(message, " longer than ");
    AppendDecimal(message, static_cast<std::uint32_t>(width));
    AppendText(message, " bytes");
    Fail(reader, column, message);
    return;
  }
  // StartEntryLine refuses a line once 16 entries are complete, which keeps this index in range.
  FieldBytes(reader.image.entries[reader.entries], field)[reader.field_length++] = byte;
}

// The byte a named escape stands for, or -1 when the letter names none.
int NamedEscapeByte(char32_t letter) {
  // Must stay the inverse of NamedEscape, or written text would not read back. Failure is -1
  // because 0 is the proper result for \0.
  switch (letter) {
    case '\\': return '\\';
    case '0': return 0;
    case 't': return 9;
    case 'n': return 10;
    case 'r': return 13;
    case 'e': return 27;
    default: return -1;
  }
}

void ReadEscapeCharacter(TableTextReader& reader, char32_t character) {
  using Escape = TableTextReader::Escape;
  // Worked out once for both digit states; a break out of the switch leads to their shared failure
  // at the end.
  const int hex = DigitValue(character, 16);
  switch (reader.escape) {
    case Escape::kBackslash:
      if (character == 'x') {
        reader.escape = Escape::kHex;
      } else if (const int byte = NamedEscapeByte(character); byte >= 0) {
        reader.escape = Escape::kNone;
        StoreByte(reader, static_cast<unsigned char>(byte), reader.escape_column);
      } else {
        FailUnknownEscape(reader, character);
      }
      return;
    case Escape::kHex:
      if (hex < 0) break;
      reader.escape_high = static_cast<unsigned char>(hex);
      reader.escape = Escape::kHexSecond;
      return;
    case Escape::kHexSecond:
      if (hex < 0) break;
      reader.escape = Escape::kNone;
      // For \x41 the kept 4 and the new 1 give 4 * 16 + 1 = 65. A failed store points at the
      // backslash, where the escape began.
      StoreByte(reader, static_cast<unsigned char>(reader.escape_high * 16 + hex),
                reader.escape_column);
      return;
    case Escape::kNone: return;
  }
  Fail(reader, reader.escape_column, "\\x needs two hex digits");
}

void ReadTextCharacter(TableTextReader& reader, char32_t character, int column) {
  if (reader.escape != TableTextReader::Escape::kNone) {
    ReadEscapeCharacter(reader, character);
  } else if (character == '\\') {
    reader.escape = TableTextReader::Escape::kBackslash;
    reader.escape_column = column;
  } else if (character >= 32 && character <= 126) {
    StoreByte(reader, static_cast<unsigned char>(character), column);
  } else if (const unsigned char byte = Cp437HighByteFor(character); byte != 0 && byte != 255) {
    // Byte 255 is kept out of this branch, so a typed no-break space fails and the byte can be
    // given only as \xFF.
    StoreByte(reader, byte, column);
  } else {
    FailNoCodePageByte(reader, column, character);
  }
}

bool ReadingMH(const TableTextReader& reader) {
  return FieldNumbered(reader.field) == EntryField::kMH;
}

void FailNumber(TableTextReader& reader) {
  Fail(reader, reader.field_column,
       reader.field == kEntryNumberField ? "entry number is not a decimal number"
                                         : "MH is not a decimal number from 0 to 255");
}

void ReadNumberCharacter(TableTextReader& reader, char32_t character) {
  if (character < '0' || character > '9') {
    FailNumber(reader);
    return;
  }
  // Leading zeros are accepted, since the value alone is compared later: 007 is 7. The digits are
  // counted apart from the value so that an empty field can be told from 0.
  reader.number = reader.number * 10 + static_cast<unsigned>(character - '0');
  if (reader.number > kNumberCap) reader.number = kNumberCap;
  ++reader.field_length;
}

constexpr char32_t kByteOrderMark = 0xFEFF;

// Two mistakes of other programs are named for what they are: a byte-order mark that an editor
// put before the text, and tabs that it turned into blanks, which first shows as a blank after
// the entry number.
void ReadCharacter(TableTextReader& reader, char32_t character, int column) {
  // These two tests come before the number rules, which would otherwise report both mistakes as a
  // bad entry number. The mark is special only as the very first character, and the blank only
  // after at least one digit.
  if (character == kByteOrderMark && reader.line == 1 && column == 1)
    Fail(reader, column, "byte-order mark at the start of the text: the text form has none");
  else if (reader.field == kEntryNumberField && character == ' ' && reader.field_length > 0)
    Fail(reader, column, "fields are separated by tabs, not blanks");
  else if (reader.field == kEntryNumberField || ReadingMH(reader))
    ReadNumberCharacter(reader, character);
  else
    ReadTextCharacter(reader, character, column);
}

void CheckEntryNumber(TableTextReader& reader) {
  if (reader.field_length == 0) {
    Fail(reader, reader.field_column, "missing entry number");
    return;
  }
  // Entries must come in order. With 4 complete, 5 is expected: 3 is reported as repeated, 7 as
  // entry 5 missing, and 0 or 17 as out of range.
  const unsigned expected = static_cast<unsigned>(reader.entries) + 1;
  if (reader.number == expected) return;
  Message message;
  if (reader.number < 1 || reader.number > kEntryCount) {
    SetText(message, "entry number out of range: entries are numbered 1 to 16");
  } else if (reader.number < expected) {
    SetText(message, "repeated entry number ");
    AppendDecimal(message, reader.number);
    AppendText(message, ": entry ");
    AppendDecimal(message, expected);
    AppendText(message, " comes next");
  } else {
    SetText(message, "entry ");
    AppendDecimal(message, expected);
    AppendText(message, " is missing: this line is entry ");
    AppendDecimal(message, reader.number);
  }
  Fail(reader, reader.field_column, message);
}

// The checks that can be made only once a field is complete, at its tab or at the line's end.
void EndField(TableTextReader& reader) {
  using Escape = TableTextReader::Escape;
  if (reader.field == kEntryNumberField) {
    CheckEntryNumber(reader);
  } else if (ReadingMH(reader)) {
    // Checked before EndLine narrows the number to one byte, where 256 would become 0.
    if (reader.field_length == 0 || reader.number > 255) FailNumber(reader);
  } else if (reader.escape == Escape::kBackslash) {
    Fail(reader, reader.escape_column, "unfinished escape: a \\ ends the field");
  } else if (reader.escape != Escape::kNone) {
    Fail(reader, reader.escape_column, "\\x needs two hex digits");
  }
}

void StartField(TableTextReader& reader, int field) {
  reader.field = field;
  // The column is still that of the tab before the field, or 0 at the start of a line, so the
  // field begins one further on.
  reader.field_column = reader.column + 1;
  reader.field_length = 0;
  reader.number = 0;
  reader.escape = TableTextReader::Escape::kNone;
}

void ReadTab(TableTextReader& reader) {
  // The field is closed before the tabs are counted, so an MH of 300 followed by a tab is reported
  // as a bad number, not as a tab too many.
  EndField(reader);
  if (reader.failed) return;
  if (reader.field == kEntryFieldCount) {
    Fail(reader, reader.column, "too many tabs: an entry line has exactly 3");
    return;
  }
  StartField(reader, reader.field + 1);
}

void StartLine(TableTextReader& reader) {
  ++reader.line;
  reader.column = 0;
  reader.line_kind = TableTextReader::LineKind::kStart;
}

void EndLine(TableTextReader& reader) {
  // An empty line or a last comment line passes through here too and adds no entry.
  if (reader.line_kind == TableTextReader::LineKind::kEntry) {
    EndField(reader);
    if (reader.failed) return;
    if (reader.field < kEntryFieldCount) {
      Fail(reader, reader.column + 1, "too few tabs: an entry line has exactly 3");
      return;
    }
    // The text fields were stored byte by byte, but MH is known only now that its last digit is
    // in.
    reader.image.entries[reader.entries].mh = static_cast<std::uint8_t>(reader.number);
    ++reader.entries;
  }
  StartLine(reader);
}

void StartEntryLine(TableTextReader& reader) {
  reader.line_kind = TableTextReader::LineKind::kEntry;
  // Only a further entry line fails here; comments and empty lines may still follow the sixteenth
  // entry.
  if (reader.entries == kEntryCount) {
    Fail(reader, 1, "more than 16 entries");
    return;
  }
  StartField(reader, kEntryNumberField);
}

// A byte of a character that is not ASCII; the whole character goes on once its last byte is in.
void ReadUtf8(TableTextReader& reader, unsigned char byte) {
  switch (ReadUtf8Byte(reader.utf8, byte)) {
    case Utf8Step::kMore: return;
    case Utf8Step::kCharacter:
      ReadCharacter(reader, reader.utf8.character, reader.character_column);
      return;
    case Utf8Step::kInvalid: Fail(reader, reader.character_column, "invalid UTF-8"); return;
  }
}

void ReadEntryByte(TableTextReader& reader, unsigned char byte) {
  // Tested first, so that the later bytes of a character are not counted as new columns, and a
  // line feed that cuts a character short goes to the decoder instead of ending the line.
  if (InsideUtf8Character(reader.utf8)) {
    ReadUtf8(reader, byte);
  } else if (byte == '\n') {
    EndLine(reader);
  } else if (byte == '\r') {
    // Nothing is decided yet: the next byte, which may come in another piece, must be a line feed.
    // ReadByte or EndTableText settles it.
    reader.carriage_return = true;
    reader.carriage_return_column = reader.column + 1;
  } else if (byte >= 0x80) {
    reader.character_column = ++reader.column;
    ReadUtf8(reader, byte);
  } else {
    const int column = ++reader.column;
    if (byte == '\t')
      ReadTab(reader);
    else if (byte < 32 || byte == 127)
      FailRawControl(reader, column, byte);
    else
      ReadCharacter(reader, byte, column);
  }
}

void ReadByte(TableTextReader& reader, unsigned char byte) {
  using LineKind = TableTextReader::LineKind;
  if (reader.carriage_return) {
    // A carriage return is allowed only as the first half of a line end.
    if (byte != '\n') {
      FailRawControl(reader, reader.carriage_return_column, '\r');
      return;
    }
    reader.carriage_return = false;
    EndLine(reader);
    return;
  }
  switch (reader.line_kind) {
    case LineKind::kComment:
      // Bytes of a comment are skipped unchecked, carriage returns and invalid UTF-8 included.
      if (byte == '\n') StartLine(reader);
      return;
    case LineKind::kStart:
      if (byte == '#') {
        reader.line_kind = LineKind::kComment;
        return;
      }
      if (byte == '\n' || byte == '\r') break;  // an empty line, or the start of its CR LF
      // This uses up no byte: the same byte goes on to ReadEntryByte as the first of the entry
      // number. A line that starts with a tab thus fails as a missing number.
      StartEntryLine(reader);
      if (reader.failed) return;
      break;
    case LineKind::kEntry: break;
  }
  ReadEntryByte(reader, byte);
}

}  // namespace

// An entry line fits in 256 bytes: 60 text bytes at up to 4 each make 240, and two digits, three
// tabs, three MH digits and the line feed bring it to 249. The spare 64 hold the closing line.
void WriteTableText(const TrackTableImage& image, std::uint64_t bytes_after, TableText& text) {
  text.length = 0;
  for (int number = 1; number <= kEntryCount; ++number) {
    const TrackEntry& entry = image.entries[number - 1];
    AppendDecimal(text, static_cast<std::uint64_t>(number));
    AppendChar(text, '\t');
    AppendField(text, entry, EntryField::kTrackString);
    AppendChar(text, '\t');
    AppendField(text, entry, EntryField::kReplyString);
    AppendChar(text, '\t');
    AppendDecimal(text, entry.mh);
    AppendChar(text, '\n');
  }
  if (bytes_after == 0) return;
  // The leading # makes this a comment to the reader, so the count is not read back.
  AppendText(text, "# ");
  AppendDecimal(text, bytes_after);
  AppendText(text, " bytes after the table\n");
}

void StartTableText(TableTextReader& reader) {
  reader = TableTextReader{};
  // These zeros become the padding after each text, as reading stores just the bytes that the text
  // names.
  std::memset(&reader.image, 0, sizeof reader.image);
}

bool ReadTableText(TableTextReader& reader, std::string_view piece) {
  for (char c : piece) {
    if (reader.failed) break;
    ReadByte(reader, static_cast<unsigned char>(c));
  }
  return !reader.failed;
}

bool EndTableText(TableTextReader& reader) {
  if (reader.failed) return false;
  // What is left open is settled from the inside out: a cut character, then a lone carriage
  // return, then a line without its line feed. After a final line feed the kind is kStart and
  // nothing is left to close.
  if (InsideUtf8Character(reader.utf8)) {
    Fail(reader, reader.character_column, "invalid UTF-8");
  } else if (reader.carriage_return) {
    FailRawControl(reader, reader.carriage_return_column, '\r');
  } else if (reader.line_kind != TableTextReader::LineKind::kStart) {
    EndLine(reader);
  }
  if (!reader.failed && reader.entries < kEntryCount) {
    Message message;
    SetText(message, "fewer than 16 entries: entry ");
    AppendDecimal(message, static_cast<std::uint32_t>(reader.entries + 1));
    AppendText(message, " is missing");
    Fail(reader, 1, message);
  }
  return !reader.failed;
}

bool ReadWholeTableText(std::string_view text, TrackTableImage& image, TextFormError& error) {
  TableTextReader reader;
  StartTableText(reader);
  // The result can be ignored, because a failure stays in the reader and EndTableText returns it.
  ReadTableText(reader, text);
  const bool read = EndTableText(reader);
  image = reader.image;
  error = reader.error;
  return read;
}
