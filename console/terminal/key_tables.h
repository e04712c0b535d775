// What the terminal's keys mean to the program, as tables: the key strings of the terminfo
// entry, the forms terminals send whatever their entry says (CSI and SS3 cursor and function
// keys, the application keypad), and what a typed character becomes. Codes are the console's
// (console/keys.h): ordinary keys as their code, extended keys as 0 and then a scan code.
#pragma once

#include <cstddef>

enum class KeyMeaning {
  kNothing,   // dropped: Ctrl+Space
  kCode,      // one ordinary code
  kExtended,  // 0, then the scan code
  kBreak,     // Ctrl+C: the break request
};

struct TerminalKey {
  KeyMeaning meaning = KeyMeaning::kNothing;
  int code = 0;  // the ordinary code or the scan code
};

// The byte of Ctrl+C, the break request. Raw mode turns off the terminal's own interrupt
// character, so it arrives as input; the key read acts on it as soon as it is read.
constexpr unsigned char kCtrlC = 3;

// An Alt+key or an escape sequence nobody knows: an extended key that does nothing anywhere.
constexpr TerminalKey kUnknownKey{KeyMeaning::kExtended, 255};

// Reads the entry's key strings (kcuu1, khome, kf1, ...) into the table the decoder searches
// first. Pre: the entry is loaded (console/terminal/entry.h).
void LoadEntryKeys();

// The entry's key string at the start of the bytes (the longest when several match), or 0.
std::size_t MatchEntryKey(const unsigned char* bytes, std::size_t length, TerminalKey& key);
// True when the bytes are the start of one of the entry's key strings, but not all of it.
bool StartsEntryKey(const unsigned char* bytes, std::size_t length);

// CSI parameters final ("ESC [ 1 ; 5 A"): the key by its final byte and first parameter; the
// others (modifiers) are ignored. SS3 final ("ESC O x") by its final byte.
TerminalKey ControlSequenceKey(unsigned char final, int first_parameter);
TerminalKey Ss3Key(unsigned char final);
// The Linux console's function keys F1-F5, "ESC [ [ A" to "ESC [ [ E".
TerminalKey LinuxFunctionKey(unsigned char final);

// A typed character (a control code, ASCII, or any Unicode character).
TerminalKey TranslateCharacter(char32_t character);
