// The terminal console backend: ncursesw over the screen model of console/screen.h. It defines
// the procedures of console/backend.h; main() starts it.
#pragma once

// Takes the terminal: locale, signal handlers, ncurses in raw mode on the alternate screen, the
// colours, and a fresh 80 x 25 screen model (video mode 7 when the terminal has no colours or
// NO_COLOR is set). A terminal smaller than 80 x 24, or one ncurses cannot drive, is refused
// with a message on standard error and exit status 1, before the program touches any file.
// Pre: standard input and output are terminals.
void StartTerminal();
