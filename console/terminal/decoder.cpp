#include "console/terminal/decoder.h"

#include <cwchar>

#include "console/keys.h"
#include "console/utf8.h"

namespace {

bool keys_in_utf8 = true;

Decoded Key(TerminalKey key, std::size_t length) {
  return Decoded{DecodeStatus::kKey, key, length};
}

Decoded Incomplete() {
  return Decoded{DecodeStatus::kIncomplete, TerminalKey{}, 0};
}

// Bytes that end a sequence and are read as keys of their own: the C0 controls and DEL.
bool IsControl(unsigned char byte) {
  return byte < 0x20 || byte == 0x7F;
}

// What stands after a sequence that cannot be finished: when the bytes ran out too early the
// caller waits (or takes the sequence as it is once the delay has passed); a control byte ends
// it there.
Decoded Unfinished(std::size_t length, bool delay_passed) {
  return delay_passed ? Key(kUnknownKey, length) : Incomplete();
}

// ESC [ parameters intermediates final. Pre: bytes[0..1] are ESC [.
Decoded ControlSequence(const unsigned char* bytes, std::size_t length, bool delay_passed) {
  // The Linux console's F1-F5: ESC [ [ letter.
  if (length >= 3 && bytes[2] == '[') {
    if (length == 3) return Unfinished(3, delay_passed);
    if (IsControl(bytes[3])) return Key(kUnknownKey, 3);
    return Key(LinuxFunctionKey(bytes[3]), 4);
  }
  int first_parameter = 0;
  bool in_first = true;
  for (std::size_t i = 2; i < length; ++i) {
    const unsigned char byte = bytes[i];
    if (byte >= 0x40 && byte <= 0x7E) return Key(ControlSequenceKey(byte, first_parameter), i + 1);
    if (byte < 0x20 || byte > 0x3F) return Key(kUnknownKey, i);  // ends the sequence here
    if (byte >= '0' && byte <= '9' && in_first && first_parameter < 1000)
      first_parameter = first_parameter * 10 + (byte - '0');
    else
      in_first = false;
  }
  return Unfinished(length, delay_passed);
}

// ESC O [digits and ;] final. Pre: bytes[0..1] are ESC O.
Decoded Ss3Sequence(const unsigned char* bytes, std::size_t length, bool delay_passed) {
  for (std::size_t i = 2; i < length; ++i) {
    const unsigned char byte = bytes[i];
    if ((byte >= '0' && byte <= '9') || byte == ';') continue;  // a modifier, ignored
    if (byte >= 0x40 && byte <= 0x7E) return Key(Ss3Key(byte), i + 1);
    return Key(kUnknownKey, i);
  }
  return Unfinished(length, delay_passed);
}

// A character that is not ASCII. Pre: bytes[0] >= 0x80.
Decoded Character(const unsigned char* bytes, std::size_t length, bool delay_passed) {
  if (!keys_in_utf8) {
    const std::wint_t wide = std::btowc(bytes[0]);
    return Key(TranslateCharacter(wide == WEOF ? 0xFFFD : static_cast<char32_t>(wide)), 1);
  }
  const Utf8Decoded utf8 = DecodeUtf8(bytes, length);
  if (utf8.status == Utf8Status::kCharacter)
    return Key(TranslateCharacter(utf8.character), utf8.length);
  if (utf8.status == Utf8Status::kTruncated && !delay_passed) return Incomplete();
  return Key(TranslateCharacter(0xFFFD), 1);  // invalid, or still cut short after the delay
}

Decoded Escape(const unsigned char* bytes, std::size_t length, bool delay_passed);

// ESC then something that is not an entry key. Pre: length >= 2.
Decoded AfterEscape(const unsigned char* bytes, std::size_t length, bool delay_passed) {
  const unsigned char next = bytes[1];
  if (next == '[') return ControlSequence(bytes, length, delay_passed);
  if (next == 'O') {
    if (length == 2) return Unfinished(2, delay_passed);
    return Ss3Sequence(bytes, length, delay_passed);
  }
  if (next == kKeyEsc) {
    // Alt with a key that sends a sequence of its own (rxvt): the whole of it does nothing.
    if (length == 2) return Unfinished(2, delay_passed);
    const Decoded inner = Escape(bytes + 1, length - 1, delay_passed);
    if (inner.status != DecodeStatus::kKey) return inner;
    return Key(kUnknownKey, inner.length + 1);
  }
  if (IsControl(next)) return Key(kUnknownKey, 1);
  if (next < 0x80) return Key(kUnknownKey, 2);  // Alt+key
  const Decoded character = Character(bytes + 1, length - 1, delay_passed);
  if (character.status != DecodeStatus::kKey) return character;
  return Key(kUnknownKey, character.length + 1);
}

// Pre: bytes[0] is ESC.
Decoded Escape(const unsigned char* bytes, std::size_t length, bool delay_passed) {
  TerminalKey key;
  if (const std::size_t matched = MatchEntryKey(bytes, length, key); matched > 0)
    return Key(key, matched);
  if (!delay_passed && StartsEntryKey(bytes, length)) return Incomplete();
  if (length == 1)
    return delay_passed ? Key(TerminalKey{KeyMeaning::kCode, kKeyEsc}, 1) : Incomplete();
  return AfterEscape(bytes, length, delay_passed);
}

}  // namespace

void SetKeyEncoding(bool utf8) {
  keys_in_utf8 = utf8;
}

Decoded DecodeKey(const unsigned char* bytes, std::size_t length, bool delay_passed) {
  if (length == 0) return Decoded{};
  if (bytes[0] == kKeyEsc) return Escape(bytes, length, delay_passed);
  if (bytes[0] < 0x80) return Key(TranslateCharacter(bytes[0]), 1);
  return Character(bytes, length, delay_passed);
}
