// The UTF-8 encoder and decoder that the terminal's keys and glyphs, the text form and the error
// report share: every boundary of the forms, each kind of invalid form, and truncation, read
// whole and one byte at a time.

#include "console/utf8.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Each row serves the whole-buffer decoder and the byte-by-byte reader, and the rows with status
// kCharacter serve the encoder as well, so a row added here must hold for all of them.
struct Case {
  const char* what;
  std::vector<unsigned char> bytes;
  Utf8Status status;
  char32_t character;  // for kCharacter
  // For a character, the bytes it takes, which may be fewer than the row gives: the shade takes 3
  // of its 4. An invalid form counts 1 however many bytes looked right, and a truncated one counts
  // all the bytes present.
  std::size_t length;
};

// The invalid rows sit one step past a valid boundary. C1 BF would decode to 0x7F, which fits in
// one byte, while C2 80 gives (2 << 6) + 0 = 0x80, the first value that needs two. Likewise E0 9F
// BF would be 0x7FF, F0 8F BF BF would be 0xFFFF, and F4 90 80 80 would be 0x110000.
const Case kCases[] = {
    {"ASCII", {0x41}, Utf8Status::kCharacter, 0x41, 1},
    {"NUL", {0x00}, Utf8Status::kCharacter, 0x00, 1},
    {"the smallest two-byte form", {0xC2, 0x80}, Utf8Status::kCharacter, 0x80, 2},
    {"the largest two-byte form", {0xDF, 0xBF}, Utf8Status::kCharacter, 0x7FF, 2},
    {"the smallest three-byte form", {0xE0, 0xA0, 0x80}, Utf8Status::kCharacter, 0x800, 3},
    {"a shade, with more bytes after it",
     {0xE2, 0x96, 0x91, 0x41},
     Utf8Status::kCharacter,
     0x2591,
     3},
    {"the last before the surrogates", {0xED, 0x9F, 0xBF}, Utf8Status::kCharacter, 0xD7FF, 3},
    {"the first after the surrogates", {0xEE, 0x80, 0x80}, Utf8Status::kCharacter, 0xE000, 3},
    {"the largest three-byte form", {0xEF, 0xBF, 0xBF}, Utf8Status::kCharacter, 0xFFFF, 3},
    {"the smallest four-byte form", {0xF0, 0x90, 0x80, 0x80}, Utf8Status::kCharacter, 0x10000, 4},
    {"the last character of Unicode",
     {0xF4, 0x8F, 0xBF, 0xBF},
     Utf8Status::kCharacter,
     0x10FFFF,
     4},

    {"overlong two bytes (C0)", {0xC0, 0x80}, Utf8Status::kInvalid, 0, 1},
    {"overlong two bytes (C1)", {0xC1, 0xBF}, Utf8Status::kInvalid, 0, 1},
    {"overlong three bytes", {0xE0, 0x80, 0x80}, Utf8Status::kInvalid, 0, 1},
    {"overlong three bytes, largest", {0xE0, 0x9F, 0xBF}, Utf8Status::kInvalid, 0, 1},
    {"overlong four bytes", {0xF0, 0x8F, 0xBF, 0xBF}, Utf8Status::kInvalid, 0, 1},
    {"the first surrogate", {0xED, 0xA0, 0x80}, Utf8Status::kInvalid, 0, 1},
    {"the last surrogate", {0xED, 0xBF, 0xBF}, Utf8Status::kInvalid, 0, 1},
    {"past U+10FFFF", {0xF4, 0x90, 0x80, 0x80}, Utf8Status::kInvalid, 0, 1},
    {"a lead past Unicode", {0xF5, 0x80, 0x80, 0x80}, Utf8Status::kInvalid, 0, 1},
    {"0xFF", {0xFF}, Utf8Status::kInvalid, 0, 1},
    {"a stray continuation byte", {0x80}, Utf8Status::kInvalid, 0, 1},
    {"a continuation byte missing, two bytes", {0xC3, 0x41}, Utf8Status::kInvalid, 0, 1},
    {"a continuation byte missing, three bytes", {0xE2, 0x96, 0x41}, Utf8Status::kInvalid, 0, 1},
    {"a new lead where a continuation belongs", {0xE2, 0xC3, 0xA9}, Utf8Status::kInvalid, 0, 1},

    {"truncated after the lead", {0xC3}, Utf8Status::kTruncated, 0, 1},
    {"truncated three bytes", {0xE2, 0x96}, Utf8Status::kTruncated, 0, 2},
    {"truncated four bytes", {0xF0, 0x9F, 0x98}, Utf8Status::kTruncated, 0, 3},
};

TEST(Utf8Test, DecodesEachFormWhole) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const Utf8Decoded decoded = DecodeUtf8(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(decoded.status, c.status);
    EXPECT_EQ(decoded.length, c.length);
    // Elsewhere the row's 0 is only a filler, and it could not be told from the NUL that the
    // second row really decodes.
    if (c.status == Utf8Status::kCharacter) {
      EXPECT_EQ(decoded.character, c.character);
    }
  }
}

// Text that arrives in pieces gives the same answer, byte by byte: a character once its last
// byte is in, invalid at the byte that makes it so, and still inside a character when truncated.
TEST(Utf8Test, ReadsEachFormByteByByte) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // A new reader for each row, since a truncated row leaves its reader inside a character and
    // the next row's first byte would be taken as a continuation.
    Utf8Reader reader;
    Utf8Step step = Utf8Step::kMore;
    std::size_t read = 0;
    // Stops at the first answer other than kMore, so bytes after a complete character stay unread:
    // the shade ends with read at 3 and its trailing 0x41 untouched. A truncated row ends the loop
    // by running out of bytes instead.
    while (read < c.bytes.size() && step == Utf8Step::kMore)
      step = ReadUtf8Byte(reader, c.bytes[read++]);
    switch (c.status) {
      case Utf8Status::kCharacter:
        EXPECT_EQ(step, Utf8Step::kCharacter);
        EXPECT_EQ(read, c.length);
        EXPECT_EQ(reader.character, c.character);
        EXPECT_FALSE(InsideUtf8Character(reader));
        break;
      // The count of bytes read is not compared with the row's length here, because the two differ
      // by design: for E2 96 41 the decoder reports length 1, while the reader has to take the
      // third byte to find the fault.
      case Utf8Status::kInvalid:
        EXPECT_EQ(step, Utf8Step::kInvalid);
        EXPECT_FALSE(InsideUtf8Character(reader));
        break;
      // kMore alone says only that no answer is due yet; InsideUtf8Character is what tells a
      // caller at the end of its input that a character was left unfinished.
      case Utf8Status::kTruncated:
        EXPECT_EQ(step, Utf8Step::kMore);
        EXPECT_TRUE(InsideUtf8Character(reader));
        break;
    }
  }
}

TEST(Utf8Test, EncodesEveryValidFormAsItIsRead) {
  for (const Case& c : kCases) {
    if (c.status != Utf8Status::kCharacter) continue;
    SCOPED_TRACE(c.what);
    const Utf8Bytes encoded = EncodeUtf8(c.character);
    // Only the first c.length bytes are the character's own; comparing the whole row would fail on
    // the shade, which carries an extra 0x41.
    EXPECT_EQ(std::vector<unsigned char>(encoded.bytes, encoded.bytes + encoded.length),
              std::vector<unsigned char>(c.bytes.begin(), c.bytes.begin() + c.length));
  }
}

// After an invalid form the reader starts afresh: the next character is read whole.
TEST(Utf8Test, ReaderStartsAfreshAfterAnInvalidForm) {
  // E2 opens a three-byte form that 41 breaks; C3 A9 is then (3 << 6) + 0x29 = 0xE9.
  const unsigned char bytes[] = {0xE2, 0x41, 0xC3, 0xA9};
  Utf8Reader reader;
  EXPECT_EQ(ReadUtf8Byte(reader, bytes[0]), Utf8Step::kMore);
  // The breaking byte is used up by this answer: 0x41 is not reported afterwards as an "A", and
  // the next call already takes C3.
  EXPECT_EQ(ReadUtf8Byte(reader, bytes[1]), Utf8Step::kInvalid);
  EXPECT_EQ(ReadUtf8Byte(reader, bytes[2]), Utf8Step::kMore);
  EXPECT_EQ(ReadUtf8Byte(reader, bytes[3]), Utf8Step::kCharacter);
  EXPECT_EQ(reader.character, U'\u00E9');
}

}  // namespace
