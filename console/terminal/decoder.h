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
//
// A paste, where the terminal marks it (bracketed paste), comes between ESC [ 200 ~ and
// ESC [ 201 ~: DecodeKey reads the first as the paste's start, and its text is then decoded with
// DecodePasted, as characters only, up to the end mark. PasteWatch follows the same marks ahead
// of the decoding, over the bytes as they are read.
#pragma once

#include <cstddef>
#include <cstdint>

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

// The key at the start of the bytes. With delay_passed, bytes that could still grow into a
// longer key are decoded as they stand. The start of a paste is a key of meaning kPasteStart.
Decoded DecodeKey(const unsigned char* bytes, std::size_t length, bool delay_passed);

// The next piece of a paste's text: a character as its code (meaning kCode; a control character
// as its byte, whatever it would mean as a key), the end mark (kPasteEnd), or a character that no
// code stands for (kNothing). kIncomplete while the bytes may be the start of the end mark or of
// a character cut short: the rest of a paste always comes, so there is no delay to wait out.
Decoded DecodePasted(const unsigned char* bytes, std::size_t length);

// Where the bytes read so far stand towards the paste marks: inside a paste or not, and how much
// of the next mark has been seen.
struct PasteWatch {
  bool inside = false;
  std::uint8_t matched = 0;
};

// Moves the watch over one byte read; returns whether the byte was typed: it came outside a
// paste. (A start mark's bytes count as typed and an end mark's as pasted; neither holds a
// control character but Esc.)
bool WatchPasteByte(PasteWatch& watch, unsigned char byte);
