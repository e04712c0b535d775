#include "console/terminal/decoder.h"

#include <cstring>
#include <cwchar>

#include "console/keys.h"
#include "console/terminal/entry.h"
#include "console/utf8.h"

namespace {

// The marks around a paste. The start is also a CSI sequence like any key's, and is found there.
constexpr unsigned char kPasteStartMark[] = {'\033', '[', '2', '0', '0', '~'};
constexpr unsigned char kPasteEndMark[] = {'\033', '[', '2', '0', '1', '~'};
constexpr std::size_t kPasteMarkLength = sizeof kPasteEndMark;
constexpr int kPasteStartNumber = 200;
constexpr TerminalKey kPasteStartKey{KeyMeaning::kPasteStart, 0};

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

// The numbers of a key's sequence: "ESC [ 20 ; 2 ~" has the number 20 and the modifier 2. A
// key has at most these two; anything else in the parameters (a third number, a private
// marker, an intermediate byte) makes the sequence one that no key sends.
struct Parameters {
  int values[2] = {0, 0};
  int count = 1;
  bool in_subparameter = false;  // after ":", whose digits say nothing the program uses
  bool foreign = false;
};

void AddParameterByte(Parameters& parameters, unsigned char byte) {
  if (byte >= '0' && byte <= '9') {
    if (parameters.in_subparameter || parameters.count > 2) return;
    int& value = parameters.values[parameters.count - 1];
    if (value < 10000) value = value * 10 + (byte - '0');
  } else if (byte == ';') {
    ++parameters.count;
    parameters.in_subparameter = false;
    if (parameters.count > 2) parameters.foreign = true;
  } else if (byte == ':') {
    parameters.in_subparameter = true;
  } else {
    parameters.foreign = true;  // < = > ? or an intermediate byte
  }
}

// A final byte of a key's CSI sequence: the standard finals, and rxvt's "$", which follows the
// number of a key with Shift ("ESC [ 23 $" is Shift+F11).
bool IsControlSequenceFinal(unsigned char byte) {
  return (byte >= 0x40 && byte <= 0x7E) || byte == '$';
}

// ESC [ parameters final. Pre: bytes[0..1] are ESC [.
Decoded ControlSequence(const unsigned char* bytes, std::size_t length, bool delay_passed) {
  // The Linux console's F1-F5: ESC [ [ letter.
  if (length >= 3 && bytes[2] == '[') {
    if (length == 3) return Unfinished(3, delay_passed);
    if (IsControl(bytes[3])) return Key(kUnknownKey, 3);
    return Key(LinuxFunctionKey(bytes[3]), 4);
  }
  Parameters parameters;
  for (std::size_t i = 2; i < length; ++i) {
    const unsigned char byte = bytes[i];
    if (IsControlSequenceFinal(byte)) {
      if (parameters.foreign) return Key(kUnknownKey, i + 1);
      if (byte == '~' && parameters.count == 1 && parameters.values[0] == kPasteStartNumber)
        return Key(kPasteStartKey, i + 1);
      return Key(ControlSequenceKey(byte, parameters.values[0], parameters.values[1]), i + 1);
    }
    if (byte < 0x20 || byte > 0x3F) return Key(kUnknownKey, i);  // ends the sequence here
    AddParameterByte(parameters, byte);
  }
  return Unfinished(length, delay_passed);
}

// ESC O [modifier] final, the modifier alone ("ESC O 2 P", older xterm) or after a number
// ("ESC O 0 ; 2 q", mlterm's keypad). Pre: bytes[0..1] are ESC O.
Decoded Ss3Sequence(const unsigned char* bytes, std::size_t length, bool delay_passed) {
  Parameters parameters;
  for (std::size_t i = 2; i < length; ++i) {
    const unsigned char byte = bytes[i];
    if ((byte >= '0' && byte <= '9') || byte == ';') {
      AddParameterByte(parameters, byte);
      continue;
    }
    if (byte >= 0x40 && byte <= 0x7E) {
      if (parameters.foreign) return Key(kUnknownKey, i + 1);
      const int modifier = parameters.values[parameters.count - 1];
      return Key(Ss3Key(byte, modifier), i + 1);
    }
    return Key(kUnknownKey, i);
  }
  return Unfinished(length, delay_passed);
}

// A character that is not ASCII. Pre: bytes[0] >= 0x80.
Decoded Character(const unsigned char* bytes, std::size_t length, bool delay_passed) {
  if (!Capabilities.utf8) {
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
    // Alt with a key that sends a sequence of its own (rxvt): the key's Alt form, or a key that
    // does nothing when it has none.
    if (length == 2) return Unfinished(2, delay_passed);
    const Decoded inner = Escape(bytes + 1, length - 1, delay_passed);
    if (inner.status != DecodeStatus::kKey) return inner;
    // A paste right after a lone Esc: the Esc does nothing, and the paste is read next.
    if (inner.key.meaning == KeyMeaning::kPasteStart) return Key(kUnknownKey, 1);
    const TerminalKey with_alt = WithModifiers(inner.key, kAlt);
    return Key(IsModifiedKey(with_alt) ? with_alt : kUnknownKey, inner.length + 1);
  }
  if (IsControl(next)) return Key(kUnknownKey, 1);
  if (next < 0x80) return Key(AltCharacterKey(next), 2);
  const Decoded character = Character(bytes + 1, length - 1, delay_passed);
  if (character.status != DecodeStatus::kKey) return character;
  return Key(kUnknownKey, character.length + 1);
}

// One of the entry's function keys beyond F12, all of whose bytes are matched: the modified
// key its bytes stand for in the forms terminals send ("ESC [ 20 ; 2 ~" is Shift+F9), or a
// key that does nothing. It never becomes a key that acts, whatever its bytes look like.
Decoded FunctionKeyBeyondF12(const unsigned char* bytes, std::size_t matched) {
  const Decoded read = AfterEscape(bytes, matched, true);
  if (read.status == DecodeStatus::kKey && read.length == matched && IsModifiedKey(read.key))
    return read;
  return Key(kUnknownKey, matched);
}

// Pre: bytes[0] is ESC.
Decoded Escape(const unsigned char* bytes, std::size_t length, bool delay_passed) {
  TerminalKey key;
  if (const std::size_t matched = MatchEntryKey(bytes, length, key); matched > 0) {
    if (key.meaning == kUnknownKey.meaning && key.code == kUnknownKey.code)
      return FunctionKeyBeyondF12(bytes, matched);
    return Key(key, matched);
  }
  if (!delay_passed && StartsEntryKey(bytes, length)) return Incomplete();
  if (length == 1)
    return delay_passed ? Key(TerminalKey{KeyMeaning::kCode, kKeyEsc}, 1) : Incomplete();
  return AfterEscape(bytes, length, delay_passed);
}

// A character of a paste that is not ASCII: its code, as a typed one would have.
Decoded PastedCharacter(const unsigned char* bytes, std::size_t length) {
  const Decoded character = Character(bytes, length, false);
  if (character.status != DecodeStatus::kKey || character.key.meaning == KeyMeaning::kCode)
    return character;
  return Key(TerminalKey{}, character.length);
}

}  // namespace

Decoded DecodeKey(const unsigned char* bytes, std::size_t length, bool delay_passed) {
  if (length == 0) return Decoded{};
  if (bytes[0] == kKeyEsc) return Escape(bytes, length, delay_passed);
  if (bytes[0] < 0x80) return Key(TranslateCharacter(bytes[0]), 1);
  return Character(bytes, length, delay_passed);
}

Decoded DecodePasted(const unsigned char* bytes, std::size_t length) {
  if (length == 0) return Decoded{};
  if (bytes[0] == kKeyEsc) {
    const std::size_t compared = length < kPasteMarkLength ? length : kPasteMarkLength;
    if (std::memcmp(bytes, kPasteEndMark, compared) == 0)
      return compared == kPasteMarkLength
                 ? Key(TerminalKey{KeyMeaning::kPasteEnd, 0}, kPasteMarkLength)
                 : Incomplete();
  }
  if (bytes[0] < 0x80) return Key(TerminalKey{KeyMeaning::kCode, bytes[0]}, 1);
  return PastedCharacter(bytes, length);
}

bool WatchPasteByte(PasteWatch& watch, unsigned char byte) {
  const bool typed = !watch.inside;
  const unsigned char* mark = watch.inside ? kPasteEndMark : kPasteStartMark;
  if (byte == mark[watch.matched]) {
    if (++watch.matched == kPasteMarkLength) {
      watch.inside = !watch.inside;
      watch.matched = 0;
    }
  } else {
    watch.matched = byte == kKeyEsc ? 1 : 0;
  }
  return typed;
}
