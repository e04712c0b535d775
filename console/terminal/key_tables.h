// What the terminal's keys mean to the program, as tables: the key strings of the terminfo
// entry, the forms terminals send whatever their entry says (CSI and SS3 cursor and function
// keys with their modifiers, the application keypad), and what a typed character becomes.
// Codes are the console's (console/keys.h): ordinary keys as their code, extended keys as 0 and
// then a scan code, a function key with Shift, Ctrl or Alt as the PC keyboard's code for it.
#pragma once

#include <cstddef>

enum class KeyMeaning {
  kNothing,     // dropped: Ctrl+Space
  kCode,        // one ordinary code
  kExtended,    // 0, then the scan code
  kBreak,       // Ctrl+C: the break request
  kRepaint,     // Ctrl+L: the terminal's screen is drawn anew, and no place sees a key
  kPasteStart,  // the mark before a paste's text (bracketed paste)
  kPasteEnd,    // the mark after it
};

struct TerminalKey {
  KeyMeaning meaning = KeyMeaning::kNothing;
  int code = 0;  // the ordinary code or the scan code
};

// The byte of Ctrl+L, which asks for the whole screen to be drawn again.
constexpr unsigned char kCtrlL = 12;

// The byte of Ctrl+C, the break request. Raw mode turns off the terminal's own interrupt
// character, so it arrives as input; the key read acts on it as soon as it is read.
constexpr unsigned char kCtrlC = 3;

// An Alt+key or an escape sequence nobody knows: an extended key that does nothing anywhere.
constexpr TerminalKey kUnknownKey{KeyMeaning::kExtended, 255};

// Modifier bits as "CSI 1 ; m A" numbers them in m - 1.
constexpr int kShift = 1;
constexpr int kAlt = 2;
constexpr int kCtrl = 4;

// Reads the entry's key strings (kcuu1, khome, kf1 ... kf63) into the table the decoder
// searches first. Strings that are the keypad's application codes are left out unless they
// are function keys, so the keypad keeps its PC meaning. Pre: the entry is loaded
// (console/terminal/entry.h).
void LoadEntryKeys();

// The entry's key string at the start of the bytes (the longest when several match), or 0.
// The entry's function keys beyond F12 come back as kUnknownKey: the decoder reads their bytes
// as the forms below, which give a modified key its own code.
std::size_t MatchEntryKey(const unsigned char* bytes, std::size_t length, TerminalKey& key);
// True when the bytes are the start of one of the entry's key strings, but not all of it.
bool StartsEntryKey(const unsigned char* bytes, std::size_t length);

// The modifier bits a parameter m of "CSI 1 ; m A" stands for; 0 and 1 mean none. Meta, Super
// and Hyper count as Alt (the key becomes one that does nothing); Caps Lock and Num Lock count
// as nothing.
int ModifiersOfParameter(int parameter);
// The key with the modifiers added, as the PC keyboard makes it: a function key becomes its
// Alt, else Ctrl, else Shift form; a cursor or editing key its Alt or Ctrl form, and with Shift
// alone stays itself, but for Shift+Del, the cut key. A key that is already a modified form gets
// the new modifiers beside its own. Ordinary keys and keys without modified forms stay as they are.
TerminalKey WithModifiers(TerminalKey key, int modifiers);
// True for a key that modifiers made of a plain key: a Shift, Ctrl or Alt form of a function
// key, a Ctrl or Alt form of a cursor or editing key, and Shift+Del.
bool IsModifiedKey(TerminalKey key);

// CSI number ; modifier final ("ESC [ 1 ; 5 A", "ESC [ 20 ; 2 ~"): the key by its final byte and
// number, with the modifier parameter's modifiers. The finals "$", "^" and "@" are rxvt's "~"
// with Shift, Ctrl and both. SS3 final ("ESC O x") by its final byte, likewise; a keypad key
// that types a code (Enter, "*", "+", "-", "/") is with Alt a key that does nothing.
TerminalKey ControlSequenceKey(unsigned char final, int number, int modifier_parameter);
TerminalKey Ss3Key(unsigned char final, int modifier_parameter);
// The Linux console's function keys F1-F5, "ESC [ [ A" to "ESC [ [ E".
TerminalKey LinuxFunctionKey(unsigned char final);

// Alt with a printable ASCII character, as terminals send it (ESC and the character): Alt+6 is
// the copy key of editors that read Alt so (nano's M-6); every other one does nothing.
TerminalKey AltCharacterKey(unsigned char character);

// A typed character (a control code, ASCII, or any Unicode character). A line feed is Enter:
// alacritty sends it for the keypad's Enter.
TerminalKey TranslateCharacter(char32_t character);
