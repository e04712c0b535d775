// The text form of a table: random images go to text and back byte for byte, every escape both
// ways, and every mistake in a text found at its exact line and column.
#include "track/text_form.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>

namespace {

// Clears with memset rather than field by field, so that every byte of the object has a known
// value. The tests compare whole images through Bytes, where a single leftover byte would count as
// a difference.
TrackTableImage ZeroImage() {
  TrackTableImage image;
  std::memset(&image, 0, sizeof image);
  return image;
}

// With `bytes_after` left at 0 the text is the 16 entry lines alone; any other value adds the "# N
// bytes after the table" line. The result is copied into a string of its own because `text` ends
// with this call.
std::string DumpOf(const TrackTableImage& image, std::uint64_t bytes_after = 0) {
  TableText text;
  WriteTableText(image, bytes_after, text);
  return std::string(TextView(text));
}

std::string Repeated(const std::string& part, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += part;
  return text;
}

// The length is given explicitly because images are full of zero bytes, which would otherwise end
// the string early. Comparing these strings also covers bytes that lie after the end of a field.
std::string Bytes(const TrackTableImage& image) {
  return std::string(reinterpret_cast<const char*>(&image), sizeof image);
}

// Entries 1 to 16 empty with MH 0, with line number `line` (from 1) replaced by the given line;
// WithLine(1, ...) is a right text when that line is a right first entry.
std::string WithLine(int line, const std::string& replacement) {
  std::string text;
  // No n equals 0, so WithLine(0, "") gives all 16 lines unreplaced. The line feed after the
  // replacement is added here; a replacement that brings its own would shift the lines after it.
  for (int n = 1; n <= 16; ++n)
    text += n == line ? replacement + "\n" : std::to_string(n) + "\t\t\t0\n";
  return text;
}

// Bytes that the text form treats specially come often, and zeros often enough that fields end
// at every length and keep bytes after their end.
TrackTableImage RandomImage(std::mt19937& random) {
  static constexpr unsigned char kSpecial[] = {0,   9,   10,  13,  27,  92, 127,
                                               128, 174, 176, 254, 255, 1,  31};
  std::uniform_int_distribution<int> percent(0, 99);
  // Draws an int and narrows it later, because the standard does not allow character types as the
  // type of a uniform_int_distribution.
  std::uniform_int_distribution<int> any_byte(0, 255);
  // Both bounds of the distribution are inclusive, hence the - 1: without it the index could land
  // one past the end of kSpecial.
  std::uniform_int_distribution<std::size_t> special(0, sizeof kSpecial - 1);
  TrackTableImage image;
  auto* bytes = reinterpret_cast<unsigned char*>(&image);
  for (std::size_t i = 0; i < sizeof image; ++i) {
    const int roll = percent(random);
    // Rolls 0 to 29 take a byte from kSpecial, 30 to 49 a zero and 50 to 99 any byte at all, so
    // about 30, 20 and 50 percent of the image.
    bytes[i] = static_cast<unsigned char>(roll < 30   ? kSpecial[special(random)]
                                          : roll < 50 ? 0
                                                      : any_byte(random));
  }
  return image;
}

TEST(TextFormTest, RandomImagesComeBackByteForByte) {
  // The seed is fixed so that a failing round comes back on the next run with the same standard
  // library. Adding or reordering draws from `random` changes every image after that point.
  std::mt19937 random(20240613);
  for (int round = 0; round < 2000; ++round) {
    const TrackTableImage image = RandomImage(random);
    // Rounds 0, 3, 6 and so on get a count from 1 to 2147483648, which is beyond a signed 32-bit
    // number. The other rounds get 0 and must end right after entry 16.
    const std::uint64_t bytes_after =
        round % 3 == 0 ? std::uniform_int_distribution<std::uint64_t>(1, 1u << 31)(random) : 0;
    const std::string text = DumpOf(image, bytes_after);

    // Lines a text editor and a diff keep as they are: no control character but tab and line
    // feed, 16 entry lines and the count of the bytes after the table.
    for (char c : text) {
      // Where plain char is signed, bytes from 128 up would be negative and fail the test for 32
      // and above. They are allowed here, being parts of the UTF-8 form of glyphs.
      const auto byte = static_cast<unsigned char>(c);
      ASSERT_TRUE(byte >= 32 ? byte != 127 : byte == '\t' || byte == '\n')
          << "round " << round << ": byte " << int(byte) << " in\n"
          << text;
    }
    const std::string tail_line = "# " + std::to_string(bytes_after) + " bytes after the table\n";
    const int newlines = static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    // Counting line feeds counts lines only because a byte 10 inside a field is written as the two
    // characters \n. One written raw would make the count too high.
    ASSERT_EQ(newlines, bytes_after ? 17 : 16) << text;
    if (bytes_after) {
      ASSERT_TRUE(text.ends_with(tail_line)) << text;
    }

    // Nothing here clears `back`, so the comparison below needs the reader to set each byte of the
    // image, including zeros after the last character of a field.
    TrackTableImage back;
    TextFormError error;
    ASSERT_TRUE(ReadWholeTableText(text, back, error))
        << "round " << round << ": " << error.line << ":" << error.column << ": "
        << TextView(error.message) << "\n"
        << text;
    ASSERT_EQ(Bytes(back), Bytes(image)) << "round " << round << "\n" << text;
  }
}

// With such small pieces the cuts fall inside glyphs of several bytes, inside escapes and between
// a tab and its field. With pieces of 3, for instance, \x1F is always split, as it has four
// characters. The reader therefore has to carry its state from one call to the next.
TEST(TextFormTest, TextReadInPiecesOfAnySizeGivesTheSameTable) {
  std::mt19937 random(7);
  for (int round = 0; round < 50; ++round) {
    const TrackTableImage image = RandomImage(random);
    const std::string text = DumpOf(image, 24);
    for (std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}}) {
      TableTextReader reader;
      // A reader is used in this order: StartTableText once, ReadTableText for each piece,
      // EndTableText once. The image is compared only after the last call, since a text that stops
      // too early can be told from an unfinished one only there.
      StartTableText(reader);
      // substr shortens the last piece when fewer than `piece` bytes are left, and `at` stays
      // below the size, so it never throws.
      for (std::size_t at = 0; at < text.size(); at += piece)
        ASSERT_TRUE(ReadTableText(reader, std::string_view(text).substr(at, piece)));
      ASSERT_TRUE(EndTableText(reader));
      ASSERT_EQ(Bytes(reader.image), Bytes(image)) << "pieces of " << piece;
    }
  }
}

// One field in both forms. EachByteIsWrittenAndReadInItsOneForm uses a case in both directions,
// ReadingAlsoTakesOtherFormsOfTheSameBytes only from text to bytes.
struct EscapeCase {
  std::string bytes;  // the Track String's bytes; the rest of the field is zero
  std::string text;   // how the field is written
};

TEST(TextFormTest, EachByteIsWrittenAndReadInItsOneForm) {
  using namespace std::string_literals;
  // Literals with a \0 inside need the s suffix: without it the string stops at the first zero,
  // and "\0\0X" would turn into an empty case. The last two cases fill all 20 bytes of the field.
  // In the very last one a single non-zero byte at the end forces the 19 zeros before it to be
  // written out.
  const EscapeCase cases[] = {
      {"", ""},
      {"Az 09~", "Az 09~"},
      {"\\", "\\\\"},
      {"A\0B"s, "A\\0B"},
      {"\0\0X"s, "\\0\\0X"},  // zeros before the last non-zero byte are kept
      {"\t", "\\t"},
      {"\n", "\\n"},
      {"\r", "\\r"},
      {"\x1b", "\\e"},
      {"\x01", "\\x01"},
      {"\x07\x08", "\\x07\\x08"},
      {"\x1f", "\\x1F"},
      {"\x7f", "\\x7F"},
      {"\xff", "\\xFF"},
      {"\x80", "\u00C7"},                      // Ç
      {"\xae", "\u00AB"},                      // «, how the cell editor stores Enter
      {"\xb0", "\u2591"},                      // ░, the empty-cell shade
      {"\xe1", "\u00DF"},                      // ß
      {"\xfe", "\u25A0"},                      // ■
      {"\xc9\xcd\xbb", "\u2554\u2550\u2557"},  // ╔═╗
      {"#", "#"},                              // a # inside a field is a character
      {std::string(20, 'W'), std::string(20, 'W')},
      {std::string(19, '\0') + "\x01", Repeated("\\0", 19) + "\\x01"},
  };
  for (const EscapeCase& c : cases) {
    TrackTableImage image = ZeroImage();
    // The bytes must fit the 20 of the Track String, as memcpy would run on into whatever follows.
    // What they don't cover stays zero from ZeroImage, and such trailing zeros do not appear in
    // the text.
    std::memcpy(image.entries[0].track_string, c.bytes.data(), c.bytes.size());
    const std::string line = "1\t" + c.text + "\t\t0";
    // The whole text is compared, so this also checks that the 15 other entries come out as empty
    // lines with MH 0.
    EXPECT_EQ(DumpOf(image), WithLine(1, line)) << "bytes of " << c.text;

    TrackTableImage back;
    TextFormError error;
    EXPECT_TRUE(ReadWholeTableText(WithLine(1, line), back, error))
        << c.text << ": " << error.column << ": " << TextView(error.message);
    EXPECT_EQ(Bytes(back), Bytes(image)) << "text " << c.text;
  }
}

// The writer would put these bytes differently, "A" instead of \x41 for example, so there is no
// comparison with DumpOf here. Hex digits are taken in either case, and exactly two of them: \x00A
// is a zero byte followed by the letter A.
TEST(TextFormTest, ReadingAlsoTakesOtherFormsOfTheSameBytes) {
  using namespace std::string_literals;
  const EscapeCase cases[] = {
      {"A", "\\x41"},  {"\xff", "\\xff"},  {"\xab", "\\xaB"},
      {"\\", "\\x5C"}, {"\0A"s, "\\x00A"}, {"\x80", "\\x80"},
  };
  for (const EscapeCase& c : cases) {
    TrackTableImage back;
    TextFormError error;
    ASSERT_TRUE(ReadWholeTableText(WithLine(1, "1\t" + c.text + "\t\t0"), back, error))
        << c.text << ": " << TextView(error.message);
    // Compares only as many bytes as the case has, with an explicit length so that the zero at the
    // start of "\0A" counts too.
    EXPECT_EQ(
        std::string(reinterpret_cast<const char*>(back.entries[0].track_string), c.bytes.size()),
        c.bytes)
        << c.text;
  }
}

TEST(TextFormTest, FieldsAndMhLandInTheirEntry) {
  TrackTableImage image = ZeroImage();
  // Copies 6 bytes, the text and its carriage return without a terminating zero. Index 6 is the
  // entry that the text numbers 7.
  std::memcpy(image.entries[6].reply_string, "Reply\r", 6);
  image.entries[6].mh = 255;
  image.entries[15].mh = 7;
  const std::string text = DumpOf(image, 1024);
  // The line feed in front ties the match to the start of a line. The empty place between the
  // first two tabs is the Track String, so a reply written into the wrong field would not match.
  EXPECT_NE(text.find("\n7\t\tReply\\r\t255\n"), std::string::npos) << text;
  EXPECT_TRUE(text.ends_with("\n16\t\t\t7\n# 1024 bytes after the table\n")) << text;
}

struct RightText {
  std::string what;
  std::string text;
};

TEST(TextFormTest, LineEndsCommentsAndEmptyLinesAreTaken) {
  const std::string plain = WithLine(1, "1\tA\tB\t7");
  std::string crlf;
  // Puts a carriage return before each line feed of the plain text and copies the other characters
  // as they are.
  for (char c : plain) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  // Each text holds the same first entry, so one set of checks serves them all. The comment with
  // bytes of any kind has a raw control character and a carriage return in mid-line, both of which
  // are mistakes in an entry line. Numbers may have leading zeros: 007 is read as 7.
  const RightText cases[] = {
      {"plain", plain},
      {"CR LF line ends", crlf},
      {"no line feed after the last line", plain.substr(0, plain.size() - 1)},
      {"comments and empty lines", "# DEMO.!01\n\n" + plain + "\n# 24 bytes after the table\n"},
      {"an empty CR LF line", "\r\n" + plain},
      {"a comment without a line feed at the end", plain + "# end"},
      {"bytes of any kind in a comment", "#\x01\xff\r\t\n" + plain},
      {"leading zeros in numbers", WithLine(1, "01\tA\tB\t007")},
  };
  for (const RightText& c : cases) {
    TrackTableImage back;
    TextFormError error;
    ASSERT_TRUE(ReadWholeTableText(c.text, back, error))
        << c.what << ": " << error.line << ":" << error.column << ": " << TextView(error.message);
    EXPECT_EQ(back.entries[0].track_string[0], 'A') << c.what;
    EXPECT_EQ(back.entries[0].reply_string[0], 'B') << c.what;
    EXPECT_EQ(back.entries[0].mh, 7) << c.what;
  }
}

// Line and column count from 1, and columns count characters, not bytes: in "1, tab, Ç, Ç, ☺" the
// last one is at column 5 although each Ç takes two bytes. `message_start` needs to hold only the
// beginning of the message.
struct BadText {
  std::string what;
  std::string text;
  int line;
  int column;
  std::string message_start;
};

TEST(TextFormTest, MistakesAreFoundAtTheirLineAndColumn) {
  const std::string right = WithLine(0, "");
  const std::string fifteen = right.substr(0, right.rfind("16\t"));
  const std::string twenty(20, 'a');
  const std::string forty(40, 'b');
  // The column is where the mistake starts. A bad escape counts from its backslash and a bad MH
  // from its first character, so 256 after "1, tab, A, tab, B, tab" is at column 7. Too few tabs
  // are reported just past the end of the line: "1, tab, A, tab, B" has 5 characters, giving
  // column 6. A field that is too long points at the first byte over its width: Track String
  // starts at column 3, so its 21st character is at 23. Keep a hex escape and a following hex
  // digit in separate literals, as \xBF2 would be one escape.
  const BadText cases[] = {
      // Entries: their count and order.
      {"an empty text", "", 1, 1, "fewer than 16 entries: entry 1 is missing"},
      {"15 entries", fifteen, 16, 1, "fewer than 16 entries: entry 16 is missing"},
      {"17 entries", right + "17\t\t\t0\n", 17, 1, "more than 16 entries"},
      {"a 17th entry after comments", right + "# x\n\n1\t\t\t0", 19, 1, "more than 16 entries"},
      {"no entry number", WithLine(1, "\tA\tB\t0"), 1, 1, "missing entry number"},
      {"a word for a number", WithLine(1, "one\tA\tB\t0"), 1, 1,
       "entry number is not a decimal number"},
      {"a signed number", WithLine(3, "+3\t\t\t0"), 3, 1, "entry number is not a decimal number"},
      {"a repeated entry", WithLine(2, "1\t\t\t0"), 2, 1,
       "repeated entry number 1: entry 2 comes next"},
      {"an entry left out", WithLine(5, "6\t\t\t0"), 5, 1,
       "entry 5 is missing: this line is entry 6"},
      {"a jump to the last entry", WithLine(15, "16\t\t\t0"), 15, 1,
       "entry 15 is missing: this line is entry 16"},
      {"entry 0", WithLine(1, "0\t\t\t0"), 1, 1, "entry number out of range"},
      {"entry 17", WithLine(16, "17\t\t\t0"), 16, 1, "entry number out of range"},
      {"a huge entry number", WithLine(1, "99999999999999999999\t\t\t0"), 1, 1,
       "entry number out of range"},
      {"lines count past comments and CR LF", "# a\r\n\r\n" + WithLine(1, "2\t\t\t0"), 3, 1,
       "entry 1 is missing"},
      // Tabs.
      {"two tabs", WithLine(1, "1\tA\tB"), 1, 6, "too few tabs: an entry line has exactly 3"},
      {"no tab", WithLine(4, "4"), 4, 2, "too few tabs"},
      {"a line of blanks", WithLine(2, "  "), 2, 1, "entry number is not a decimal number"},
      {"tabs turned into blanks", WithLine(1, "1       A       B       0"), 1, 2,
       "fields are separated by tabs, not blanks"},
      {"a blank before the first tab", WithLine(3, "3 \t\t\t0"), 3, 2,
       "fields are separated by tabs, not blanks"},
      {"a byte-order mark", "\xEF\xBB\xBF" + right, 1, 1,
       "byte-order mark at the start of the text: the text form has none"},
      {"a byte-order mark before a comment", "\xEF\xBB\xBF# from a dump\n" + right, 1, 1,
       "byte-order mark at the start of the text"},
      {"a byte-order mark later on", WithLine(2, std::string("\xEF\xBB\xBF") + "2\t\t\t0"), 2, 1,
       "entry number is not a decimal number"},
      {"four tabs", WithLine(1, "1\tA\tB\t0\t"), 1, 8,
       "too many tabs: an entry line has exactly 3"},
      // Escapes.
      {"an unknown escape", WithLine(1, "1\tA\\qB\t\t0"), 1, 4, "unknown escape \\q"},
      {"an escape of a glyph", WithLine(1, "1\t\t\\\u00C7\t0"), 1, 4, "unknown escape \\\u00C7"},
      {"an escape of an emoji", WithLine(1, "1\t\t\\\U0001F600\t0"), 1, 4,
       "unknown escape \\\U0001F600"},
      {"\\x with one digit", WithLine(1, "1\t\\x4\t\t0"), 1, 3, "\\x needs two hex digits"},
      {"\\x with a letter", WithLine(1, "1\tAB\\xG1\t\t0"), 1, 5, "\\x needs two hex digits"},
      {"\\x at the end of the text", fifteen + "16\t\\x", 16, 4, "\\x needs two hex digits"},
      {"a backslash before the tab", WithLine(1, "1\tA\\\t\t0"), 1, 4, "unfinished escape"},
      {"a backslash at the end of the line", WithLine(1, "1\t\t\\"), 1, 4, "unfinished escape"},
      // Characters.
      {"a raw control character", WithLine(1, "1\tA\x01\t\t0"), 1, 4,
       "raw control character (byte 1): write it as \\x01"},
      {"a raw escape character", WithLine(1, "1\t\t\x1b\t0"), 1, 4,
       "raw control character (byte 27): write it as \\e"},
      {"a raw DEL", WithLine(1, "1\t\t\x7f\t0"), 1, 4, "raw control character (byte 127)"},
      {"a raw NUL in the number", WithLine(1, std::string("1\0\t\t\t0", 5)), 1, 2,
       "raw control character (byte 0): write it as \\0"},
      {"a carriage return inside a line", WithLine(1, "1\tA\rB\t\t0"), 1, 4,
       "raw control character (byte 13): write it as \\r"},
      {"a carriage return at the end of the text", right + "\r", 17, 1,
       "raw control character (byte 13)"},
      {"a bad continuation byte", WithLine(1, "1\tA\xc3(\t\t0"), 1, 4, "invalid UTF-8"},
      {"a lone continuation byte", WithLine(1, "1\t\x80\t\t0"), 1, 3, "invalid UTF-8"},
      {"an overlong form", WithLine(1, "1\t\xc1\x81\t\t0"), 1, 3, "invalid UTF-8"},
      {"an overlong three-byte form", WithLine(1, "1\t\xe0\x81\x81\t\t0"), 1, 3, "invalid UTF-8"},
      {"a surrogate", WithLine(1, "1\t\xed\xa0\x80\t\t0"), 1, 3, "invalid UTF-8"},
      {"beyond U+10FFFF", WithLine(1, "1\t\xf4\x90\x80\x80\t\t0"), 1, 3, "invalid UTF-8"},
      {"a line feed inside a character", WithLine(1, "1\t\xe2\x96\n"), 1, 3, "invalid UTF-8"},
      {"a character cut by the end", fifteen + "16\t\xe2\x96", 16, 4, "invalid UTF-8"},
      {"columns count characters", WithLine(1, "1\t\u00C7\u00C7\u263A\t\t0"), 1, 5,
       "character U+263A has no code page 437 byte"},
      {"the glyph of a low byte", WithLine(1, "1\t\t\u2302\t0"), 1, 4,
       "character U+2302 has no code page 437 byte"},
      {"a C1 control", WithLine(1, "1\t\t\u0085\t0"), 1, 4, "character U+0085 has no code page"},
      {"an emoji", WithLine(1, "1\t\t\U0001F600\t0"), 1, 4,
       "character U+1F600 has no code page 437 byte"},
      {"a no-break space", WithLine(1, "1\t\u00A0\t\t0"), 1, 3,
       "character U+00A0 has no code page 437 byte; write byte 255 as \\xFF"},
      // Field widths, counted in bytes after decoding.
      {"21 bytes of Track String", WithLine(1, "1\t" + twenty + "a\t\t0"), 1, 23,
       "Track String longer than 20 bytes"},
      {"the 21st byte an escape", WithLine(1, "1\t" + twenty + "\\x41\t\t0"), 1, 23,
       "Track String longer than 20 bytes"},
      {"41 bytes of Reply String", WithLine(2, "2\t\t" + forty + "\u2591\t0"), 2, 44,
       "Reply String longer than 40 bytes"},
      // MH.
      {"an MH of 256", WithLine(1, "1\tA\tB\t256"), 1, 7,
       "MH is not a decimal number from 0 to 255"},
      {"no MH", WithLine(1, "1\tA\tB\t"), 1, 7, "MH is not a decimal number"},
      {"a negative MH", WithLine(1, "1\t\t\t-1"), 1, 5, "MH is not a decimal number"},
      {"a hexadecimal MH", WithLine(1, "1\t\t\t$1F"), 1, 5, "MH is not a decimal number"},
      {"a blank after the MH", WithLine(1, "1\t\t\t1 "), 1, 5, "MH is not a decimal number"},
      {"a huge MH", WithLine(1, "1\t\t\t100000000000000000000"), 1, 5,
       "MH is not a decimal number"},
  };
  for (const BadText& c : cases) {
    TrackTableImage image;
    TextFormError error;
    // Stops the test if a wrong text is accepted, because the position and message checked below
    // have a meaning only after a failure.
    ASSERT_FALSE(ReadWholeTableText(c.text, image, error)) << c.what;
    const std::string message(TextView(error.message));
    EXPECT_EQ(error.line, c.line) << c.what << ": " << message;
    EXPECT_EQ(error.column, c.column) << c.what << ": " << message;
    // Compares the beginning only, so a case can leave out the rest of a long message, such as the
    // advice on how to write the character.
    EXPECT_TRUE(message.starts_with(c.message_start))
        << c.what << ": \"" << message << "\" does not start with \"" << c.message_start << "\"";
  }
}

// The control character is the third character of the first line, after the 1 and a tab, hence
// column 3. After that, reading and ending both keep returning false, and the error still holds
// the first position.
TEST(TextFormTest, ReadingStopsAtTheFirstMistake) {
  TableTextReader reader;
  StartTableText(reader);
  EXPECT_FALSE(ReadTableText(reader, "1\t\x01\t\t0\n"));
  EXPECT_FALSE(ReadTableText(reader, "x"));  // a later piece changes nothing
  EXPECT_FALSE(EndTableText(reader));
  EXPECT_EQ(reader.error.line, 1);
  EXPECT_EQ(reader.error.column, 3);
}

}  // namespace
