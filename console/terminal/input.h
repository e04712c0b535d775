// Reading the terminal: the bytes it sends are gathered in a buffer and decoded into keys one
// at a time as the program asks for them (console/terminal/decoder.h). NextInput hands out keys
// while any wait, and only when none does sends the screen update and waits. It acts on nothing
// itself: what ends or interrupts the key read is reported, and the terminal's owner
// (console/terminal/life.cpp, whose ReadKey is the backend's key read) acts on it.
//
// A paste the terminal marks is handed out as one key, kScanPaste, and its text through
// NextPastedInput; inside it Ctrl+C, the suspend byte and everything else are text. While the
// window is too small for the screen, keys and pastes are read and dropped: nothing acts unseen.
#pragma once

enum class InputEvent {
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

// The next key, or what came first instead. What is left of a paste is skipped first. While the
// window is too small keys are dropped, and only the events come back.
Input NextInput();

// The next character of the paste that NextInput's kScanPaste began (kKey with its code), or
// kPasteEnd once it has ended, or what came first instead.
Input NextPastedInput();

// The byte that suspends the program, as the terminal's modes name it (VSUSP); 0 for none.
// Raw mode turns off the terminal's own signal characters, so the byte arrives as input.
void SetSuspendByte(unsigned char byte);

// Drops the keys typed but not yet read, here and in the terminal's own queue.
void DiscardTypedKeys();
