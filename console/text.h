// Length-counted byte texts of a fixed capacity, and the conversions between texts and numbers
// that every layer shares. Nothing here allocates, throws or reads the locale.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

// A text of at most Max bytes: the one fixed-capacity buffer of the program, from a cell's few
// characters (code page 437 bytes) to the lines of a report, the text form of a whole table and
// the bytes of a terminal sequence. Storing or appending more than fits keeps the first Max
// bytes; AppendWhole alone takes all or nothing.
template <std::size_t Max>
struct Text {
  static_assert(Max >= 1);
  static constexpr std::size_t kCapacity = Max;
  // Up to 255 bytes are counted in one byte, so that the short texts records hold stay small.
  std::conditional_t<(Max <= 255), std::uint8_t, std::size_t> length = 0;
  unsigned char chars[Max] = {};
};

// The text as a view of its bytes. Async-signal-safe.
template <std::size_t Max>
std::string_view TextView(const Text<Max>& text) {
  return std::string_view(reinterpret_cast<const char*>(text.chars), text.length);
}

// Appends one byte; a full text keeps what it has. Async-signal-safe.
template <std::size_t Max>
void AppendChar(Text<Max>& text, unsigned char c) {
  if (text.length < Max) text.chars[text.length++] = c;
}

// Appends the bytes that fit and drops the rest. Async-signal-safe.
template <std::size_t Max>
void AppendText(Text<Max>& text, std::string_view source) {
  for (char c : source) AppendChar(text, static_cast<unsigned char>(c));
}

// Appends all of source, or nothing when it does not fit: false then. For a sequence that is
// useless cut short.
template <std::size_t Max>
bool AppendWhole(Text<Max>& text, std::string_view source) {
  if (source.size() > Max - text.length) return false;
  AppendText(text, source);
  return true;
}

// The text becomes source, or as much of it as fits.
template <std::size_t Max>
void SetText(Text<Max>& text, std::string_view source) {
  text.length = 0;
  AppendText(text, source);
}

// The decimal text of a number: digits only, no sign or blanks, and leading zeros only where
// they make it min_digits long (at most 20); 0 gives "0". The one way numbers become text, for
// the screen, names and messages alike. Async-signal-safe.
Text<20> DecimalText(std::uint64_t value, int min_digits = 1);

// The hexadecimal text of a number in upper-case digits, at least min_digits of them (at most
// 16): a byte's \xHH form takes HexText(byte, 2), a character's U+ number HexText(code, 4).
// Async-signal-safe.
Text<16> HexText(std::uint64_t value, int min_digits = 1);

// The value of a digit in the base (10 or 16; hexadecimal letters of either case), or -1 when
// the character is no digit of it.
int DigitValue(char32_t character, unsigned base);

// Converts a text to a number. Leading blanks are skipped; an optional "+" or "-" may follow;
// then decimal digits, or "$" and hexadecimal digits of either case, up to the end of the text.
// Any other text gives 0. The value wraps modulo 2^32, so the caller stores it in the width of
// its destination: "-1" stored in 16 bits is 65535.
std::uint32_t NumberFromText(std::string_view text);
