// The terminal console backend: the program's own renderer over the screen model of
// console/screen.h, with terminfo (ncurses' libtinfo) as the one source of sequences. It defines
// the procedures of console/backend.h; main() starts it. Its units, one job each, the owner first:
//   life        the owner: takes the terminal, reads keys (ReadKey) and acts on what the key
//               read reports, decides when the screen goes out (paced by the terminal's
//               answers), suspends and resumes, follows the size, gives the terminal back
//   input       reading the terminal and the Esc delay; reports keys, Ctrl+C, the suspend key,
//               signals and the end of the terminal to life, and acts on none of them
//   signals     the signal handlers and the one way out on a signal (LeaveOnSignal)
//   restore     giving the terminal back, prepared at start; safe in a signal handler
//   paste       whether and how the terminal is asked to mark what is pasted
//   render      the drawing of the model's changes: the cells, the bell and the cursor
//   clipboard   a text offered to the system clipboard (OSC 52), sent with the next update
//   runs        runs of one look as a glyph and a repeat, or as an erase
//   shadow      the shadow copy of what the terminal shows: its size, which row shows which,
//               and the cells as last sent
//   pen         how a cell looks on this terminal, and the attribute changes
//   moves       where the cursor stands after a glyph, and the shortest move to a cell
//   cursor      the cursor's visibility and shape, and the user's shape given back
//   answers     what the program asks the terminal, and its answers taken out of the input
//   output      the output buffer, one write per screen update
//   decoder     bytes into keys; key_tables: the key tables
//   entry       the terminfo entry and the terminal's capabilities
//   clock       the date, the time of day and the Esc delay
// Each calls only units below it in this list, the console's seam and its services, never up.
#pragma once

// Takes the terminal (life.cpp): locale, terminfo entry, signal handlers, raw mode on the
// alternate screen, and a fresh 80 x 25 screen model (video mode 7 when the terminal has no colours
// or NO_COLOR is set). A terminal smaller than 80 x 24, or one that cannot place the cursor, is
// refused with a message on standard error and exit status 1, before the program touches any file.
// Pre: standard input and output are terminals.
void StartTerminal();
