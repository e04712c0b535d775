// What a key read from the terminal means to the program: the translation of ncurses' key codes
// and wide characters into the console's key codes (console/keys.h), and the alternate escape
// sequences that the terminal backend teaches ncurses. No ncurses calls are made here.
#pragma once

enum class KeyMeaning {
  kNothing,   // dropped: Ctrl+Space, mouse reports
  kCode,      // one ordinary code
  kExtended,  // 0, then the scan code
  kBreak,     // Ctrl+C: the break request
  kEscape,    // a 27: a lone Esc, or the start of a sequence ncurses did not recognise
};

struct TerminalKey {
  KeyMeaning meaning = KeyMeaning::kNothing;
  int code = 0;  // the ordinary code or the scan code
};

// A key that get_wch() reported as KEY_CODE_YES.
TerminalKey TranslateCursesKey(int key);
// A character that get_wch() reported as OK.
TerminalKey TranslateCharacter(unsigned long character);

// Sequences that some terminals send for keys whose terminfo entry names another sequence
// (Home and End in tmux, F1-F5 on the Linux console and rxvt, keypad Enter, arrows in cursor
// mode). The terminal backend binds each one that its terminfo entry leaves free.
struct KeySequence {
  const char* sequence;
  int curses_key;
};
extern const KeySequence kAlternateKeySequences[];
extern const int kAlternateKeySequenceCount;
