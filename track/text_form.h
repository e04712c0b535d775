// The text form of a track file: one line per entry, for diffs, review and scripts, and the way
// back from such a text to the 976-byte table, byte for byte.
//
// An entry line is N<TAB>TRACK<TAB>REPLY<TAB>MH and a line feed. N is the entry number (1-16);
// TRACK and REPLY are the field's bytes up to its last non-zero byte, each written as itself
// (32-126, with "\" as "\\"), as an escape (\0 \t \n \r \e, or \xHH for the other bytes below 32,
// 127 and 255) or as the UTF-8 form of its code page 437 glyph (128-254); MH is decimal. A file
// longer than the table has one more line, "# N bytes after the table".
//
// Reading takes the text in pieces of any size, so a caller can stream it, and stops at the first
// error with its line and column. Nothing here allocates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/text.h"
#include "console/utf8.h"
#include "track/table.h"

// The text form of one table. The longest line has 4 bytes of text for each field byte.
using TableText = Text<kEntryCount * 256 + 64>;

// The 16 entry lines of the image and, when bytes_after is not 0, the line that counts them.
void WriteTableText(const TrackTableImage& image, std::uint64_t bytes_after, TableText& text);

// Where reading a text failed: line and column from 1, the column counted in characters.
struct TextFormError {
  int line = 0;
  int column = 0;
  Text<160> message;
};

// The state of reading one text. Start it, give it the text in pieces, then end it; the image is
// complete only when EndTableText returns true.
struct TableTextReader {
  TrackTableImage image;
  int entries = 0;  // complete entry lines so far

  int line = 1;
  int column = 0;  // characters of the current line read so far
  enum class LineKind : std::uint8_t { kStart, kComment, kEntry } line_kind = LineKind::kStart;
  bool carriage_return = false;  // a CR was read; only a line feed may follow it
  int carriage_return_column = 0;

  // The UTF-8 character being read, and the column it started in.
  Utf8Reader utf8;
  int character_column = 0;

  // The field of the line being read: 0 the entry number, then the entry's fields by their
  // numbers (FieldNumbered): 1 Track String, 2 Reply String, 3 MH.
  int field = 0;
  int field_column = 0;
  int field_length = 0;  // bytes stored in a text field, digits in a number
  unsigned number = 0;   // the value of a number field, kept at most 1000
  enum class Escape : std::uint8_t { kNone, kBackslash, kHex, kHexSecond } escape = Escape::kNone;
  int escape_column = 0;
  unsigned char escape_high = 0;

  bool failed = false;
  TextFormError error;
};

void StartTableText(TableTextReader& reader);
// Reads the next piece of the text; false once an error has been found (later pieces are ignored).
bool ReadTableText(TableTextReader& reader, std::string_view piece);
// The end of the text: a last line without a line feed counts as a line, then 16 entries must
// have been read. True when the whole text was right and reader.image holds the table.
bool EndTableText(TableTextReader& reader);

// The whole text at once. On success image holds the table (every byte of it); on failure the
// error says where and why and image is unspecified.
bool ReadWholeTableText(std::string_view text, TrackTableImage& image, TextFormError& error);
