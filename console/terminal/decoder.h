// Turns the bytes the terminal sends into keys, one key at a time, without reading anything
// itself: the input unit hands it what has arrived and says whether the Esc delay has passed.
//
// At the start of the bytes, in this order: one of the entry's key strings; a CSI sequence
// (ESC [ parameters final) or SS3 sequence (ESC O final) by its final byte, its number and its
// modifier, so a function key with Shift, Ctrl or Alt is a key of its own; ESC ESC and a
// sequence (Alt with a key that sends one, as rxvt does) as that key's Alt form, or as a key
// that does nothing; ESC and a printable character (Alt+key) as a key that does nothing, but
// for Alt+6 (console/terminal/key_tables.h); a
// lone ESC once the delay has passed as Esc itself. A control byte inside or right after such
// a sequence ends it (the sequence does nothing) and is then read as its own key, so Esc
// followed at once by Ctrl+C still gives the break. Other bytes are characters: ASCII, UTF-8
// in a UTF-8 locale, otherwise the locale's single-byte set.
#pragma once

#include <cstddef>

#include "console/terminal/key_tables.h"

enum class DecodeStatus {
  kKey,         // a key, of `length` bytes
  kIncomplete,  // the bytes may be the start of a longer key: wait for more (or the delay)
  kEmpty,       // no bytes
};

struct Decoded {
  DecodeStatus status = DecodeStatus::kEmpty;
  TerminalKey key;
  std::size_t length = 0;
};

// Set once at start: characters arrive in UTF-8.
void SetKeyEncoding(bool utf8);

// The key at the start of the bytes. With delay_passed, bytes that could still grow into a
// longer key are decoded as they stand.
Decoded DecodeKey(const unsigned char* bytes, std::size_t length, bool delay_passed);
