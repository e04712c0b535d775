// The terminal's life: taking it at start (raw mode, the alternate screen, keypad transmit),
// taking it again after a suspend or a stop from outside, following its size, and giving it
// back on every way out: the normal end, the fatal report, the break request, and, through
// RestoreTerminalNow, the signals and a crash. It defines StartTerminal
// (console/terminal/terminal.h) and the backend's EndProgram and FatalError (console/backend.h).
#pragma once

// Gives the terminal back as it was found: the cursor's own style, normal attributes and
// character set, a visible cursor, keypad transmit off, the shell's screen (cleared first where
// there is no alternate screen), and the terminal modes of the start. Only write(2) and
// tcsetattr(3) on sequences prepared at start: async-signal-safe. Does nothing when the
// terminal is not taken.
void RestoreTerminalNow();

// SIGTSTP: the shell's screen comes back and the program stops; when it goes on, the terminal
// is taken again and the whole screen drawn anew.
void SuspendProgram();
// SIGCONT after a stop from outside: the terminal is taken again (the shell may have changed
// it meanwhile) and the whole screen drawn anew.
void RetakeTerminal();
// SIGWINCH: reads the new size; the whole screen is drawn anew, or the notice shown while the
// window is too small.
void FollowNewSize();

// Ctrl+C or SIGINT: pending keys are discarded, the terminal given back, "^C" and a line break
// written, and the program ends with status 255.
[[noreturn]] void BreakRequest();
