// UTF-8: the one encoder and the one decoder of the program. The terminal backend draws glyphs
// and reads typed characters with them, the text form of a table writes and reads its lines,
// and the error report decides which bytes of a name it may show as they are.
//
// A character is accepted only in its shortest form, between U+0000 and U+10FFFF and outside
// the surrogates U+D800-U+DFFF. A lead byte that starts no character (0x80-0xC1, 0xF5-0xFF), a
// missing continuation byte, an overlong form, a surrogate and a value past U+10FFFF are
// invalid; bytes that end after a lead and fewer continuation bytes than it asks for are
// truncated. The value is judged once the character is whole, so a truncated form may still
// turn out overlong or a surrogate.
//
// Fixed buffers and plain loops only, no allocation, stdio or locale: async-signal-safe.
#pragma once

#include <cstddef>
#include <cstdint>

// The bytes of one character: 1 to 4.
struct Utf8Bytes {
  char bytes[4] = {};
  std::size_t length = 0;
};

// The UTF-8 form of a character. Pre: the character is valid (not a surrogate, at most
// U+10FFFF).
Utf8Bytes EncodeUtf8(char32_t character);

// Reading one byte at a time, for text that arrives in pieces.
enum class Utf8Step {
  kMore,       // the character needs more bytes
  kCharacter,  // the reader's character is complete
  kInvalid,    // the bytes so far make no valid character; the reader starts afresh
};

struct Utf8Reader {
  char32_t character = 0;    // the character read so far; whole after kCharacter
  std::uint8_t missing = 0;  // continuation bytes still to come
  char32_t smallest = 0;     // below this the form is overlong
};

// Takes the next byte into the reader. Async-signal-safe.
Utf8Step ReadUtf8Byte(Utf8Reader& reader, unsigned char byte);
// True while the reader is inside a character: text that ends now ends truncated.
bool InsideUtf8Character(const Utf8Reader& reader);

// Reading the character at the start of bytes that are all there.
enum class Utf8Status {
  kCharacter,  // a valid character of `length` bytes
  kInvalid,    // the first byte starts no valid character; `length` is 1
  kTruncated,  // the bytes end inside a character; `length` is all of them
};

struct Utf8Decoded {
  Utf8Status status = Utf8Status::kInvalid;
  char32_t character = 0;
  std::size_t length = 0;
};

// Pre: length > 0. Async-signal-safe.
Utf8Decoded DecodeUtf8(const unsigned char* bytes, std::size_t length);
