/*
 * Converts between characters and UTF-8 bytes. Decoding is a small state machine held in the
 * caller's Utf8Reader: a lead byte sets how many continuation bytes must follow, and each of those
 * shifts in six more bits. DecodeUtf8 runs the same machine over a whole buffer, so both ways of
 * reading accept the same characters.
 */
#include "console/utf8.h"

Utf8Bytes EncodeUtf8(char32_t character) {
  Utf8Bytes utf8;
  const auto put = [&](unsigned value) { utf8.bytes[utf8.length++] = static_cast<char>(value); };
  if (character < 0x80) {
    put(character);
  } else if (character < 0x800) {
    // U+00E9 becomes C3 A9: the top bits 3 go into the lead, the low six bits 29 hex into the
    // continuation byte.
    put(0xC0 | (character >> 6));
    put(0x80 | (character & 0x3F));
  } else if (character < 0x10000) {
    put(0xE0 | (character >> 12));
    put(0x80 | ((character >> 6) & 0x3F));
    put(0x80 | (character & 0x3F));
  } else {
    put(0xF0 | (character >> 18));
    put(0x80 | ((character >> 12) & 0x3F));
    put(0x80 | ((character >> 6) & 0x3F));
    put(0x80 | (character & 0x3F));
  }
  return utf8;
}

namespace {

Utf8Step Start(Utf8Reader& reader, unsigned char lead) {
  if (lead < 0x80) {
    reader.character = lead;
    return Utf8Step::kCharacter;
  }
  if (lead >= 0xC2 && lead <= 0xDF) {
    reader = Utf8Reader{static_cast<char32_t>(lead & 0x1F), 1, 0x80};
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    reader = Utf8Reader{static_cast<char32_t>(lead & 0x0F), 2, 0x800};
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    reader = Utf8Reader{static_cast<char32_t>(lead & 0x07), 3, 0x10000};
  } else {
    return Utf8Step::kInvalid;  // a continuation byte, or a lead no character has
  }
  return Utf8Step::kMore;
}

Utf8Step Continue(Utf8Reader& reader, unsigned char byte) {
  if ((byte & 0xC0) != 0x80) {
    // Clearing missing makes the next byte count as a lead; the byte that broke the sequence is
    // not tried as one here.
    reader = Utf8Reader{};
    return Utf8Step::kInvalid;
  }
  reader.character = (reader.character << 6) | (byte & 0x3F);
  if (--reader.missing > 0) return Utf8Step::kMore;
  const char32_t character = reader.character;
  // E0 80 AF adds up to 2F hex, below the 800 hex a three-byte form must reach, so it is refused.
  if (character < reader.smallest || character > 0x10FFFF ||
      (character >= 0xD800 && character <= 0xDFFF))
    return Utf8Step::kInvalid;  // overlong, past Unicode, or a surrogate
  return Utf8Step::kCharacter;
}

}  // namespace

Utf8Step ReadUtf8Byte(Utf8Reader& reader, unsigned char byte) {
  return reader.missing > 0 ? Continue(reader, byte) : Start(reader, byte);
}

bool InsideUtf8Character(const Utf8Reader& reader) {
  return reader.missing > 0;
}

Utf8Decoded DecodeUtf8(const unsigned char* bytes, std::size_t length) {
  Utf8Reader reader;
  for (std::size_t i = 0; i < length; ++i) {
    switch (ReadUtf8Byte(reader, bytes[i])) {
      case Utf8Step::kMore: continue;
      case Utf8Step::kCharacter:
        return Utf8Decoded{Utf8Status::kCharacter, reader.character, i + 1};
      // Length is 1 even when a later byte failed, so a caller can resume at the second byte,
      // which may start a character.
      case Utf8Step::kInvalid: return Utf8Decoded{Utf8Status::kInvalid, 0, 1};
    }
  }
  return Utf8Decoded{Utf8Status::kTruncated, 0, length};
}
