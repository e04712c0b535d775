// Giving the terminal back as it was found, from normal code and from a signal handler alike.
// The sequences that undo what the program set (the cursor's style, attributes and character
// set, marked pastes, keypad transmit, the alternate screen) are prepared at start, together with
// the terminal modes of the start, so that the giving back itself needs only write(2) and
// tcsetattr(3).
#pragma once

#include <termios.h>

// Reads the terminal's modes as the program found them, once; later calls keep the first.
// False when they cannot be read (the terminal is then left in its modes throughout).
bool ReadStartModes();
// The modes of the start. Pre: ReadStartModes returned true.
const termios& StartModes();

// Prepares the sequences RestoreTerminalNow writes. Pre: the entry is loaded
// (console/terminal/entry.h) and PreparePasteMarking has run.
void PrepareRestore();

// The terminal is now in the program's modes and shows its screen.
void NoteTerminalTaken();

// Gives the terminal back as it was found: the user's cursor style (console/terminal/cursor.h)
// where one of ours is in effect, normal attributes and character set, a visible cursor, pastes
// unmarked, keypad transmit off, the shell's screen (cleared first where there is no alternate
// screen), and the terminal modes of the start. Async-signal-safe. Does nothing when the
// terminal is not taken.
void RestoreTerminalNow();
