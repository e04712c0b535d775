// The terminal console backend: the program's own renderer over the screen model of
// console/screen.h, with terminfo (ncurses' libtinfo) as the one source of sequences. It defines
// the procedures of console/backend.h; main() starts it. Its units, one job each:
//   life        the terminal's life: taking it, suspend and resume, resize, giving it back
//   signals     the signal handlers and the one way out on a signal
//   entry       the terminfo entry and its capabilities
//   output      the output buffer, one write per screen update
//   render      the shadow copy and the drawing of the model's changes
//   pen         how a cell looks on this terminal, and the attribute changes
//   cursor      the cursor's visibility and shape
//   input       reading keys, the Esc delay, the end of the terminal
//   decoder     bytes into keys; key_tables: the key tables
//   clock       the date, the time of day and the Esc delay
#pragma once

// Takes the terminal: locale, terminfo entry, signal handlers, raw mode on the alternate screen,
// and a fresh 80 x 25 screen model (video mode 7 when the terminal has no colours or NO_COLOR is
// set). A terminal smaller than 80 x 24, or one that cannot place the cursor, is refused with a
// message on standard error and exit status 1, before the program touches any file.
// Pre: standard input and output are terminals.
void StartTerminal();
