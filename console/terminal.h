// The terminal console backend: the program's own renderer over the screen model of
// console/screen.h, with terminfo (ncurses' libtinfo) as the one source of sequences. It defines
// the procedures of console/backend.h; main() starts it. Its units, one job each:
//   terminal_life     the terminal's life: taking it, suspend and resume, resize, giving it back
//   terminal_signals  the signal handlers and the one way out on a signal
//   terminal_entry    the terminfo entry and its capabilities
//   terminal_output   the output buffer, one write per screen update
//   terminal_render   the shadow copy and the drawing of the model's changes
//   terminal_pen      how a cell looks on this terminal, and the attribute changes
//   terminal_cursor   the cursor's visibility and shape
//   terminal_input    reading keys, the Esc delay, the end of the terminal
//   terminal_decoder  bytes into keys; terminal_keys: the key tables
//   terminal_clock    the date, the time of day and the Esc delay
#pragma once

// Takes the terminal: locale, terminfo entry, signal handlers, raw mode on the alternate screen,
// and a fresh 80 x 25 screen model (video mode 7 when the terminal has no colours or NO_COLOR is
// set). A terminal smaller than 80 x 24, or one that cannot place the cursor, is refused with a
// message on standard error and exit status 1, before the program touches any file.
// Pre: standard input and output are terminals.
void StartTerminal();
