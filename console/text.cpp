/*
 * Turns numbers into digit texts and typed text back into numbers. Decimal and hexadecimal output
 * share one routine that peels digits off the low end; reading values each digit through
 * DigitValue.
 */
#include "console/text.h"

namespace {

constexpr char kDigits[] = "0123456789ABCDEF";

// The digits of value in the base, the most significant first, at least min_digits of them.
template <std::size_t Max>
Text<Max> DigitsText(std::uint64_t value, unsigned base, int min_digits) {
  // Digits collect lowest first, so padding zeros added last come out in front: 7 with min_digits
  // 2 is held as 7, 0 and read back as 07.
  char digits[Max];
  int count = 0;
  do {
    digits[count++] = kDigits[value % base];
    value /= base;
  } while (value != 0 && count < static_cast<int>(Max));
  while (count < min_digits && count < static_cast<int>(Max)) digits[count++] = '0';
  Text<Max> text;
  while (count > 0) AppendChar(text, static_cast<unsigned char>(digits[--count]));
  return text;
}

}  // namespace

Text<20> DecimalText(std::uint64_t value, int min_digits) {
  return DigitsText<20>(value, 10, min_digits);
}

Text<16> HexText(std::uint64_t value, int min_digits) {
  return DigitsText<16>(value, 16, min_digits);
}

int DigitValue(char32_t character, unsigned base) {
  int value = -1;
  if (character >= '0' && character <= '9') value = static_cast<int>(character - '0');
  if (character >= 'a' && character <= 'f') value = static_cast<int>(character - 'a' + 10);
  if (character >= 'A' && character <= 'F') value = static_cast<int>(character - 'A' + 10);
  return value >= 0 && static_cast<unsigned>(value) < base ? value : -1;
}

std::uint32_t NumberFromText(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  // The sign is taken before the $, so "-$10" is minus 16 while "$-10" gives 0.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  unsigned base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  }
  // Reached by an empty or blank text and by a lone sign or $.
  if (i == text.size()) return 0;  // no digits at all
  std::uint32_t value = 0;
  for (; i < text.size(); ++i) {
    const int digit = DigitValue(text[i], base);
    if (digit < 0) return 0;
    value = value * base + static_cast<std::uint32_t>(digit);
  }
  return negative ? 0u - value : value;
}
