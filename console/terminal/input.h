// Reading the terminal: the bytes it sends are gathered in a buffer and decoded into keys one
// at a time as the program asks for them (console/terminal/decoder.h), after the terminal's
// answers among them have been taken out (console/terminal/answers.h). NextInput hands out keys
// while any wait, and says when none does; it draws nothing and acts on nothing itself: what
// ends or interrupts the key read is reported, and the terminal's owner
// (console/terminal/life.cpp, whose ReadKey is the backend's key read) decides when the screen
// goes out and acts on the rest.
//
// A key costs one wait (ppoll, with the deferred signals let through) and one read. Only after
// a read that brought several keys (a paste) does the key read look once more, without
// waiting, before it says that no key waits.
//
// A paste the terminal marks is handed out as one key, kScanPaste, and its text through
// NextPastedInput; inside it Ctrl+C, the suspend byte and everything else are text. While the
// window is too small for the screen, keys and pastes are read and dropped: nothing acts unseen.
#pragma once

enum class InputEvent {
  kNone,      // no key came: none waits (when told not to wait), or the wait ended without one
  kKey,       // a key for the program: its code
  kBreak,     // Ctrl+C was read; it comes ahead of the keys typed before it
  kSuspend,   // the terminal's suspend character was read; likewise, and it is taken out
  kSignal,    // a deferred signal arrived while the key read waited (console/terminal/signals.h)
  kGone,      // the terminal has gone away: end of file, an I/O error or a hangup
  kRepaint,   // Ctrl+L was read: the whole screen is to be drawn again
  kDropped,   // keys were dropped while the window was too small (reported once, before a wait)
  kPasteEnd,  // from NextPastedInput: the paste has ended
};

struct Input {
  InputEvent event = InputEvent::kKey;
  int code = 0;  // for kKey: the code, as console/keys.h gives it
};

// The next key, or what came first instead. What is left of a paste is skipped first. When no
// whole key waits, it waits up to the milliseconds (-1: as long as it takes; 0: not at all) for
// one, and reports kNone when the wait ends without a key, because the time is up or because
// what came was no key (an answer of the terminal's). The Esc delay is waited within. While the
// window is too small keys are dropped, and only the events come back.
Input NextInput(int milliseconds);

// The next character of the paste that NextInput's kScanPaste began (kKey with its code), or
// kPasteEnd once it has ended, or what came first instead.
Input NextPastedInput();

// The byte that suspends the program, as the terminal's modes name it (VSUSP); 0 for none.
// Raw mode turns off the terminal's own signal characters, so the byte arrives as input.
void SetSuspendByte(unsigned char byte);

// Drops the keys typed but not yet read, here and in the terminal's own queue.
void DiscardTypedKeys();

// Before the terminal is given back: waits for the answers still awaited, at most until the
// newest request is overdue (console/terminal/answers.h), taking them out of what arrives, so
// that none reaches the shell. Keys that arrive meanwhile stay in the buffer.
void AwaitAnswers();
