/*
 * Turns CP437 glyphs into an OSC 52 sequence and queues it in the terminal output.
 * OfferToClipboard hands the glyphs to FormClipboardSequence, which first converts them into a
 * local text buffer and then encodes that between the start and the bell. No state is kept between
 * calls.
 */
#include "console/terminal/clipboard.h"

#include "console/backend.h"
#include "console/cp437.h"
#include "console/terminal/entry.h"
#include "console/terminal/output.h"
#include "console/utf8.h"

namespace {

// Bounds both buffers: 255 glyphs make at most 765 bytes, so 1020 base64 digits, and with 7 bytes
// of start and the bell 1028 of the 1040 in kClipboardSequenceSize. Raising it means raising that
// size too.
constexpr std::size_t kMostGlyphs = 255;
constexpr char kStart[] = "\033]52;c;";  // c: the clipboard selection
constexpr char kBell = '\a';             // ends the sequence; ST is not taken everywhere

constexpr char kBase64Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The base64 form of the bytes, with "=" padding, at out; returns its length.
std::size_t Base64(const unsigned char* bytes, std::size_t length, char* out) {
  std::size_t written = 0;
  for (std::size_t i = 0; i < length; i += 3) {
    const std::size_t left = length - i;
    // Bytes past the end count as zero and are not read: a lone 0x41 gives 0x410000 and comes out
    // as "QQ==".
    const unsigned group = static_cast<unsigned>(bytes[i]) << 16 |
                           (left > 1 ? static_cast<unsigned>(bytes[i + 1]) << 8 : 0u) |
                           (left > 2 ? static_cast<unsigned>(bytes[i + 2]) : 0u);
    out[written++] = kBase64Digits[group >> 18 & 63];
    out[written++] = kBase64Digits[group >> 12 & 63];
    out[written++] = left > 1 ? kBase64Digits[group >> 6 & 63] : '=';
    out[written++] = left > 2 ? kBase64Digits[group & 63] : '=';
  }
  return written;
}

// The glyphs as the clipboard gets them, at out; returns their length.
std::size_t ClipboardText(std::string_view glyphs, bool utf8, unsigned char* out) {
  std::size_t length = 0;
  for (const char c : glyphs.substr(0, kMostGlyphs)) {
    const auto byte = static_cast<unsigned char>(c);
    if (!utf8) {
      out[length++] = static_cast<unsigned char>(Cp437AsciiStandIn(byte));
      continue;
    }
    const Utf8Bytes character = EncodeUtf8(Cp437ToUnicode(byte));
    for (std::size_t i = 0; i < character.length; ++i)
      out[length++] = static_cast<unsigned char>(character.bytes[i]);
  }
  return length;
}

}  // namespace

std::size_t FormClipboardSequence(std::string_view glyphs, bool utf8, char* out) {
  unsigned char text[kMostGlyphs * 3];
  const std::size_t text_length = ClipboardText(glyphs, utf8, text);
  std::size_t length = 0;
  // The view ends before the terminating NUL, which must not enter the sequence.
  for (const char c : std::string_view(kStart)) out[length++] = c;
  length += Base64(text, text_length, out + length);
  out[length++] = kBell;
  return length;
}

void OfferToClipboard(std::string_view glyphs) {
  char sequence[kClipboardSequenceSize];
  Output(sequence, FormClipboardSequence(glyphs, Capabilities.utf8, sequence));
}
