// The terminal console backend. The core draws only into the screen model (console/screen.h);
// each key read sends the cells that changed since the last one to the terminal, shows the
// cursor where the model has it and in the look its shape word asks for, rings the bell the
// model counted, and then waits for the next key. On a UTF-8 terminal with 16 colours or more the
// backend writes the changed cells itself (see "Direct output"); otherwise ncurses draws them.
// Key decoding, resizes, signals and the ways out of the program are all handled here, so the
// core sees nothing but key codes.
#include "console/terminal.h"

#include <curses.h>
#include <errno.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "console/backend.h"
#include "console/cp437.h"
#include "console/keys.h"
#include "console/report.h"
#include "console/screen.h"
#include "console/terminal_keys.h"

namespace {

// ---------------------------------------------------------------------------------------------
// State

constexpr int kMinimumColumns = 80;
constexpr int kMinimumRows = 24;  // row 25, the status line, is left out on a 24-row terminal

// How often a blocked key read wakes up to look at the signal flags, in milliseconds. A signal
// normally interrupts the read at once; this only covers one that lands just before it starts.
constexpr int kWakeUpMilliseconds = 500;

// The looks a cursor shape word can have on a terminal.
enum CursorLook {
  kCursorHidden,
  kCursorNormal,     // the terminal's own cursor
  kCursorUnderline,  // the overwrite shapes
  kCursorBlock,      // the insert shapes
  kCursorUnknown,    // not known: the next flush sets the look whatever it is
};

struct TerminalState {
  bool started = false;                // ncurses owns the terminal
  bool utf8 = true;                    // the locale's character set is UTF-8
  bool colours = false;                // false: the monochrome rendering
  bool sixteen_colours = false;        // bright foregrounds as colours 8-15 rather than bold
  bool linux_console = false;          // cursor shapes through CSI ? n c
  const char* cursor_style = nullptr;  // terminfo Ss (DECSCUSR), or null
  bool alternate_screen = true;        // terminfo has rmcup
  bool fits = true;                    // at least 80 x 24
  int shown_rows = kScreenRows;        // model rows the terminal shows: 24 or 25
  bool shadow_valid = false;           // false: the next flush draws every cell
  ScreenCell shadow[kScreenRows][kScreenColumns];  // what the terminal shows
  int bells_rung = 0;
  CursorLook cursor_look = kCursorNormal;  // what the terminal shows now
};

TerminalState Terminal;

// Key codes decoded but not yet handed out: the scan code after a 0, and keys typed while the
// window is too small. A full queue drops new keys whole.
constexpr int kQueueSize = 512;
int key_queue[kQueueSize];
int queue_first = 0;
int queue_count = 0;

// Written by the signal handlers, read at the next key read.
volatile std::sig_atomic_t end_signal = 0;      // SIGTERM, SIGHUP, SIGQUIT or SIGINT
volatile std::sig_atomic_t stop_requested = 0;  // SIGTSTP
volatile std::sig_atomic_t continued = 0;       // SIGCONT
volatile std::sig_atomic_t style_changed = 0;   // a cursor style is set that must be undone

// What a crash handler writes to give the terminal back without ncurses: the cursor style reset
// (sent only when style_changed), then attributes off, the cursor visible, keypad mode off and
// the alternate screen left.
char crash_style_reset[64];
std::size_t crash_style_reset_length = 0;
char crash_restore[256];
std::size_t crash_restore_length = 0;
termios saved_termios;
bool saved_termios_valid = false;

// ---------------------------------------------------------------------------------------------
// Signals

void NoteEndSignal(int signal_number) {
  end_signal = signal_number;
}
void NoteStop(int) {
  stop_requested = 1;
}
void NoteContinue(int) {
  continued = 1;
}

// Async-signal-safe: the terminal is given back with write(2) and tcsetattr(3), then the signal
// is raised again with its default action (SA_RESETHAND), so a core dump or abort still happens.
void RestoreAfterCrash(int signal_number) {
  if (style_changed && crash_style_reset_length > 0) {
    [[maybe_unused]] ssize_t written =
        write(STDOUT_FILENO, crash_style_reset, crash_style_reset_length);
  }
  if (crash_restore_length > 0) {
    [[maybe_unused]] ssize_t written = write(STDOUT_FILENO, crash_restore, crash_restore_length);
  }
  if (saved_termios_valid) tcsetattr(STDIN_FILENO, TCSANOW, &saved_termios);
  raise(signal_number);
}

void InstallHandler(int signal_number, void (*handler)(int), int flags) {
  struct sigaction previous {};
  sigaction(signal_number, nullptr, &previous);
  // A signal the parent told us to ignore (nohup, a background job) stays ignored.
  if (previous.sa_handler == SIG_IGN && handler != SIG_DFL) return;
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;  // never SA_RESTART: a blocked read must return on a signal
  sigaction(signal_number, &action, nullptr);
}

// Installed before ncurses starts, so ncurses leaves these signals to us.
void InstallSignalHandlers() {
  for (int signal_number : {SIGTERM, SIGHUP, SIGQUIT, SIGINT})
    InstallHandler(signal_number, NoteEndSignal, 0);
  InstallHandler(SIGTSTP, NoteStop, 0);
  InstallHandler(SIGCONT, NoteContinue, 0);
  for (int signal_number : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL})
    InstallHandler(signal_number, RestoreAfterCrash, SA_RESETHAND | SA_NODEFER);
  // A file size limit must show as a short write (error 101), not kill the program.
  signal(SIGXFSZ, SIG_IGN);
}

void AppendCapability(char* buffer, std::size_t size, std::size_t& length, const char* text) {
  if (text == nullptr || text == reinterpret_cast<const char*>(-1)) return;
  const std::size_t add = std::strlen(text);
  if (length + add > size) return;
  std::memcpy(buffer + length, text, add);
  length += add;
}

const char* Capability(const char* name) {
  const char* value = tigetstr(name);
  return value == nullptr || value == reinterpret_cast<const char*>(-1) ? nullptr : value;
}

// Writes all of the bytes. The signal handlers have no SA_RESTART, so a write can be cut short or
// interrupted; an error (a hung-up terminal) drops the rest.
void WriteAll(const char* data, std::size_t length) {
  while (length > 0) {
    const ssize_t written = write(STDOUT_FILENO, data, length);
    if (written < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data += written;
    length -= static_cast<std::size_t>(written);
  }
}

// ---------------------------------------------------------------------------------------------
// Colours and glyphs

// The console numbers colours with bit 0 blue and bit 2 red, curses the other way round.
short CursesColour(int console_colour) {
  return static_cast<short>((console_colour & 0b1010) | ((console_colour & 1) << 2) |
                            ((console_colour & 4) >> 2));
}

// Pair numbers chosen so that curses' pair 0, white on black, is console light grey on black.
short PairNumber(int foreground, int background) {
  if (Terminal.sixteen_colours)
    return static_cast<short>((CursesColour(background) * 16 + CursesColour(foreground)) ^ 7);
  return static_cast<short>((CursesColour(background) * 8 + CursesColour(foreground & 7)) ^ 7);
}

void InitColourPairs() {
  const int foregrounds = Terminal.sixteen_colours ? 16 : 8;
  for (int background = 0; background < 8; ++background)
    for (int foreground = 0; foreground < foregrounds; ++foreground) {
      const short pair = PairNumber(foreground, background);
      if (pair != 0) init_pair(pair, CursesColour(foreground), CursesColour(background));
    }
}

// The attributes and colour pair that show a cell: its colours, or in the monochrome rendering
// reverse video for a coloured background (the selected cell, the headings, the status line)
// and bold for a bright foreground.
void CellRendition(const ScreenCell& cell, attr_t& attributes, short& pair) {
  attributes = A_NORMAL;
  pair = 0;
  if (!Terminal.colours) {
    if (cell.background != kBlack) attributes |= A_REVERSE;
    if (cell.foreground >= 8) attributes |= A_BOLD;
    return;
  }
  pair = PairNumber(cell.foreground, cell.background);
  if (!Terminal.sixteen_colours && cell.foreground >= 8) attributes |= A_BOLD;
}

void DrawCell(int row, int column, const ScreenCell& cell) {
  attr_t attributes;
  short pair;
  CellRendition(cell, attributes, pair);
  if (Terminal.utf8) {
    const wchar_t text[2] = {static_cast<wchar_t>(Cp437ToUnicode(cell.glyph)), L'\0'};
    cchar_t glyph;
    setcchar(&glyph, text, attributes, pair, nullptr);
    // The bottom right cell reports ERR, but it is drawn and nothing scrolls.
    mvadd_wch(row, column, &glyph);
    return;
  }
  const char letter = Cp437LineDrawingLetter(cell.glyph);
  const chtype glyph =
      letter != 0 ? NCURSES_ACS(letter) : static_cast<chtype>(Cp437AsciiStandIn(cell.glyph));
  mvaddch(row, column, glyph | attributes | COLOR_PAIR(pair));
}

// ---------------------------------------------------------------------------------------------
// Direct output
//
// ncurses sends both colours at every change of colour pair, rewrites a cell between two
// changed ones in its own colours instead of stepping over it, and ends every refresh by
// putting the attributes back to normal (sgr0, op and both colours again). For a grid move,
// which changes only a few dozen cells, that came to half the update again. So on a UTF-8
// terminal with 16 colours or more the backend writes the changed cells itself, from its shadow
// copy: a cursor move, one SGR with only the colours that change, the glyphs in UTF-8, and at the
// end the cursor's place when it shows. stdscr stays blank and leaveok, so the refresh inside
// get_wch sends nothing. ncurses still reads the keys, sets the cursor's visibility, rings the
// bell, clears the screen for a full repaint, draws the too-small notice, the 8-colour,
// monochrome and non-UTF-8 renderings, and gives the terminal back.
//
// Every sequence comes from the terminfo entry, and the direct path is taken only when the entry
// has the ones it needs, without padding. The terminal's attributes are put back with sgr0
// before ncurses writes anything that draws (it believes they are normal), and the buffer is
// written out before the bell and any cursor sequence, so they come in the order they were made.

constexpr std::size_t kSequenceSize = 32;
constexpr std::size_t kDirectBufferSize = 16384;  // a full repaint of 80 x 25 is about 5300 bytes

struct DirectOutput {
  bool active = false;
  const char* move_to = nullptr;       // cup
  const char* to_column = nullptr;     // hpa, or null
  const char* forward = nullptr;       // cuf, or null
  const char* forward_one = nullptr;   // cuf1, or null
  const char* back_one = nullptr;      // cub1, or null
  const char* to_start = nullptr;      // cr, or null
  const char* reset = nullptr;         // sgr0
  char foreground[16][kSequenceSize];  // setaf of each curses colour
  char background[8][kSequenceSize];   // setab of each curses colour
  // Every colour sequence is "CSI parameters m", so a change of both colours goes out as one
  // SGR with both parameter lists.
  bool join_colours = false;
  int row = -1;     // where the terminal's cursor is; -1 when not known (or a wrap is pending)
  int column = -1;  // -1 when not known
  int pen_foreground = -1;  // the curses colours the terminal writes with; -1: none of ours
  int pen_background = -1;
  bool attributes_reset = false;  // nothing set since the last sgr0
  char buffer[kDirectBufferSize];
  std::size_t length = 0;
};

DirectOutput Direct;

// True when the string can be sent as it is: present, and without the padding only tputs knows.
bool Sendable(const char* text) {
  return text != nullptr && text != reinterpret_cast<const char*>(-1) &&
         std::strstr(text, "$<") == nullptr;
}

const char* SendableCapability(const char* name) {
  const char* value = Capability(name);
  return Sendable(value) ? value : nullptr;
}

// True for "CSI parameters m" with only digits and semicolons between.
bool IsPlainSgr(const char* text) {
  if (text[0] != '\033' || text[1] != '[') return false;
  const std::size_t length = std::strlen(text);
  if (length < 4 || text[length - 1] != 'm') return false;
  for (std::size_t i = 2; i + 1 < length; ++i)
    if ((text[i] < '0' || text[i] > '9') && text[i] != ';') return false;
  return true;
}

// Expands a colour capability for one colour into the table; false when it cannot be used.
bool ExpandColour(const char* capability, int colour, char (&into)[kSequenceSize]) {
  const char* text = tiparm(capability, colour);
  if (!Sendable(text) || text[0] == '\0' || std::strlen(text) >= kSequenceSize) return false;
  std::strcpy(into, text);
  return true;
}

// Reads what the direct path needs from the terminfo entry; false when something is missing.
bool PrepareDirectOutput() {
  Direct.move_to = SendableCapability("cup");
  Direct.reset = SendableCapability("sgr0");
  const char* set_foreground = SendableCapability("setaf");
  const char* set_background = SendableCapability("setab");
  if (Direct.move_to == nullptr || Direct.reset == nullptr || set_foreground == nullptr ||
      set_background == nullptr)
    return false;
  // Moving with colours set must be safe, and writing the bottom right cell must not scroll.
  if (tigetflag("msgr") <= 0) return false;
  if (tigetflag("am") > 0 && tigetflag("xenl") <= 0) return false;
  Direct.join_colours = true;
  for (int colour = 0; colour < 16; ++colour) {
    if (!ExpandColour(set_foreground, colour, Direct.foreground[colour])) return false;
    Direct.join_colours = Direct.join_colours && IsPlainSgr(Direct.foreground[colour]);
  }
  for (int colour = 0; colour < 8; ++colour) {
    if (!ExpandColour(set_background, colour, Direct.background[colour])) return false;
    Direct.join_colours = Direct.join_colours && IsPlainSgr(Direct.background[colour]);
  }
  Direct.to_column = SendableCapability("hpa");
  Direct.forward = SendableCapability("cuf");
  Direct.forward_one = SendableCapability("cuf1");
  Direct.back_one = SendableCapability("cub1");
  Direct.to_start = SendableCapability("cr");
  return true;
}

// Writes out what the buffer holds.
void SendDirect() {
  WriteAll(Direct.buffer, Direct.length);
  Direct.length = 0;
}

void EmitBytes(const char* text, std::size_t length) {
  if (Direct.length + length > sizeof Direct.buffer) SendDirect();
  if (length > sizeof Direct.buffer) return;
  std::memcpy(Direct.buffer + Direct.length, text, length);
  Direct.length += length;
}

void Emit(const char* text) {
  if (text != nullptr) EmitBytes(text, std::strlen(text));
}

// Before ncurses writes anything that draws or gives the terminal back: the buffer goes out, the
// attributes are put back to what ncurses believes they are (normal), and neither the colours
// nor the cursor's place are taken as known any more.
void HandTerminalToCurses() {
  if (!Direct.active) return;
  if (!Direct.attributes_reset) Emit(Direct.reset);
  SendDirect();
  Direct.attributes_reset = true;
  Direct.pen_foreground = Direct.pen_background = -1;
  Direct.row = Direct.column = -1;
}

// The UTF-8 bytes of the glyph (all of code page 437 lies in the Basic Multilingual Plane).
std::size_t EncodeGlyph(unsigned char glyph, char (&text)[3]) {
  const char32_t code = Cp437ToUnicode(glyph);
  if (code < 0x80) {
    text[0] = static_cast<char>(code);
    return 1;
  }
  if (code < 0x800) {
    text[0] = static_cast<char>(0xC0 | (code >> 6));
    text[1] = static_cast<char>(0x80 | (code & 0x3F));
    return 2;
  }
  text[0] = static_cast<char>(0xE0 | (code >> 12));
  text[1] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
  text[2] = static_cast<char>(0x80 | (code & 0x3F));
  return 3;
}

bool PenShows(const ScreenCell& cell) {
  return CursesColour(cell.foreground) == Direct.pen_foreground &&
         CursesColour(cell.background & 7) == Direct.pen_background;
}

// The glyph goes out and the cursor steps on; after the last column a wrap is pending and the
// place is not relied on.
void EmitGlyph(unsigned char glyph) {
  char text[3];
  EmitBytes(text, EncodeGlyph(glyph, text));
  if (Direct.column >= 0 && Direct.column + 1 < COLS) {
    ++Direct.column;
  } else {
    Direct.row = Direct.column = -1;
  }
}

// Keeps the candidate when it is shorter than the best so far.
void ConsiderMove(const char* candidate, char (&best)[kSequenceSize], std::size_t& best_length) {
  if (!Sendable(candidate)) return;
  const std::size_t length = std::strlen(candidate);
  if (length >= best_length || length >= kSequenceSize) return;
  std::memcpy(best, candidate, length + 1);
  best_length = length;
}

// Moves the terminal's cursor by the shortest of the entry's moves, or by writing the unchanged
// cells in between again when they show in the current colours and that is shorter still.
void EmitMove(int row, int column) {
  if (row == Direct.row && column == Direct.column) return;
  char best[kSequenceSize] = "";
  std::size_t best_length = kSequenceSize;
  ConsiderMove(tiparm(Direct.move_to, row, column), best, best_length);
  if (row == Direct.row && Direct.column >= 0) {
    const int distance = column - Direct.column;
    if (column == 0) ConsiderMove(Direct.to_start, best, best_length);
    if (Direct.to_column != nullptr)
      ConsiderMove(tiparm(Direct.to_column, column), best, best_length);
    if (distance == 1) ConsiderMove(Direct.forward_one, best, best_length);
    if (distance == -1) ConsiderMove(Direct.back_one, best, best_length);
    if (distance > 0 && Direct.forward != nullptr)
      ConsiderMove(tiparm(Direct.forward, distance), best, best_length);
    if (distance > 0) {
      // The cells in between are unchanged, so the shadow holds what they show.
      std::size_t rewrite = 0;
      bool plain = true;
      for (int gap = Direct.column; gap < column && plain && rewrite < best_length; ++gap) {
        const ScreenCell& cell = Terminal.shadow[row][gap];
        char text[3];
        plain = PenShows(cell);
        rewrite += EncodeGlyph(cell.glyph, text);
      }
      if (plain && rewrite < best_length) {
        for (int gap = Direct.column; gap < column; ++gap)
          EmitGlyph(Terminal.shadow[row][gap].glyph);
        return;
      }
    }
  }
  EmitBytes(best, best_length);
  Direct.row = row;
  Direct.column = column;
}

// Sets the cell's colours, sending only the ones that change.
void EmitColours(const ScreenCell& cell) {
  const int foreground = CursesColour(cell.foreground);
  const int background = CursesColour(cell.background & 7);
  const bool new_foreground = foreground != Direct.pen_foreground;
  const bool new_background = background != Direct.pen_background;
  if (new_foreground && new_background && Direct.join_colours) {
    // "CSI fg-parameters" from the one, ";", then "background-parameters m" from the other.
    const char* set_foreground = Direct.foreground[foreground];
    EmitBytes(set_foreground, std::strlen(set_foreground) - 1);
    Emit(";");
    Emit(Direct.background[background] + 2);
  } else {
    if (new_foreground) Emit(Direct.foreground[foreground]);
    if (new_background) Emit(Direct.background[background]);
  }
  if (new_foreground || new_background) Direct.attributes_reset = false;
  Direct.pen_foreground = foreground;
  Direct.pen_background = background;
}

// True when the terminal already shows the model's cell, as far as the shadow copy knows.
bool TerminalShowsCell(int row, int column) {
  const ScreenCell& cell = Screen.cells[row][column];
  const ScreenCell& shown = Terminal.shadow[row][column];
  return Terminal.shadow_valid && shown.glyph == cell.glyph &&
         shown.foreground == cell.foreground && shown.background == cell.background;
}

// Writes the cells that differ from the shadow (all of them when it is not valid) into the
// buffer, then the cursor's place when it shows.
void DrawChangedCellsDirect(bool cursor_shows) {
  for (int row = 0; row < Terminal.shown_rows; ++row)
    for (int column = 0; column < kScreenColumns; ++column) {
      if (TerminalShowsCell(row, column)) continue;
      const ScreenCell& cell = Screen.cells[row][column];
      ScreenCell& shown = Terminal.shadow[row][column];
      EmitMove(row, column);
      EmitColours(cell);
      EmitGlyph(cell.glyph);
      shown = cell;
    }
  Terminal.shadow_valid = true;
  if (cursor_shows) EmitMove(Screen.cursor_row - 1, Screen.cursor_column - 1);
}

// True when typed keys wait to be read: the update is held back until they have been handled,
// as ncurses does with its own.
bool InputWaiting() {
  pollfd input{STDIN_FILENO, POLLIN, 0};
  return poll(&input, 1, 0) > 0 && (input.revents & POLLIN) != 0;
}

// ---------------------------------------------------------------------------------------------
// Cursor

// The shape words the editor sets and how each one looks here: the overwrite shapes (colour and
// monochrome) as an underline, the insert shapes as a block, a start line with bit 5 as no
// cursor, and every other word, the console's standard shape included, as the terminal's own.
struct ShapeLook {
  std::uint16_t shape;
  CursorLook look;
};
constexpr ShapeLook kShapeLooks[] = {
    {0x0607, kCursorUnderline},
    {0x0B0C, kCursorUnderline},
    {0x0004, kCursorBlock},
    {0x090C, kCursorBlock},
};

CursorLook LookOfShape(std::uint16_t shape) {
  if ((shape >> 8) & 0x20) return kCursorHidden;
  for (const ShapeLook& entry : kShapeLooks)
    if (entry.shape == shape) return entry.look;
  return kCursorNormal;
}

void WriteToTerminal(const char* text) {
  if (text != nullptr) WriteAll(text, std::strlen(text));
}

// Sends the style of a visible cursor. ncurses' own output has been flushed before, so the
// sequence lands after it.
void SendCursorStyle(CursorLook look) {
  if (Terminal.cursor_style != nullptr) {
    // DECSCUSR: 0 the terminal's default, 3 blinking underline, 1 blinking block. The user's
    // own style cannot be read back, so 0 is only sent to undo a style of ours.
    if (look == kCursorNormal && !style_changed) return;
    const int style = look == kCursorUnderline ? 3 : look == kCursorBlock ? 1 : 0;
    WriteToTerminal(tiparm(Terminal.cursor_style, style));
    style_changed = style != 0;
  } else if (Terminal.linux_console) {
    // The Linux console's cursor size: 2 underline, 6 full block, 0 default. Its cnorm, sent by
    // curs_set(1), resets the size, so it is sent after every change of look.
    WriteToTerminal(look == kCursorUnderline ? "\033[?2c"
                    : look == kCursorBlock   ? "\033[?6c"
                                             : "\033[?0c");
    style_changed = look != kCursorNormal;
  }
}

// The sequence that gives the terminal its default cursor style back.
const char* DefaultCursorStyle() {
  if (Terminal.cursor_style != nullptr) return tiparm(Terminal.cursor_style, 0);
  return Terminal.linux_console ? "\033[?0c" : nullptr;
}

void PrepareCrashRestore() {
  AppendCapability(crash_style_reset, sizeof crash_style_reset, crash_style_reset_length,
                   DefaultCursorStyle());
  for (const char* name : {"sgr0", "cnorm", "rmkx", "rmcup"})
    AppendCapability(crash_restore, sizeof crash_restore, crash_restore_length, Capability(name));
}

void ShowCursorLook(CursorLook look) {
  if (look == Terminal.cursor_look) return;
  SendDirect();  // the cells and the cursor's place go out first
  refresh();     // the cursor goes to its place before it shows, and ncurses' output is flushed
  if (look == kCursorHidden) {
    curs_set(0);
  } else {
    // Without a style sequence the block is curses' "very visible" cursor.
    const bool plain = Terminal.cursor_style == nullptr && !Terminal.linux_console;
    curs_set(plain && look == kCursorBlock ? 2 : 1);
    SendCursorStyle(look);
  }
  Terminal.cursor_look = look;
}

// Undoes a cursor style of ours and shows the cursor, before the terminal is given back.
void RestoreCursor() {
  HandTerminalToCurses();
  refresh();
  // Sent explicitly: curs_set(1) sends nothing when curses thinks the cursor is visible already.
  if (style_changed) {
    WriteToTerminal(DefaultCursorStyle());
    style_changed = 0;
  }
  curs_set(1);
  Terminal.cursor_look = kCursorUnknown;
}

// ---------------------------------------------------------------------------------------------
// Screen

void RingBell() {
  if (Screen.bells > Terminal.bells_rung) beep();
  Terminal.bells_rung = Screen.bells;
}

// Sends the cells that changed, the bell and the cursor. On the direct path they go out here in
// one write, unless typed keys wait. Through ncurses, the key read's refresh sends the update in
// one batch (and ncurses holds it back while typed keys wait).
void FlushScreenModel() {
  CursorLook look = LookOfShape(Screen.cursor_shape);
  if (Screen.cursor_row > Terminal.shown_rows) look = kCursorHidden;
  if (Direct.active) {
    if (!InputWaiting()) {
      if (look == kCursorHidden) ShowCursorLook(look);  // hidden before the cells are drawn
      DrawChangedCellsDirect(look != kCursorHidden);
      SendDirect();
      ShowCursorLook(look);
    }
    RingBell();
    return;
  }

  for (int row = 0; row < Terminal.shown_rows; ++row)
    for (int column = 0; column < kScreenColumns; ++column) {
      if (TerminalShowsCell(row, column)) continue;
      const ScreenCell& cell = Screen.cells[row][column];
      ScreenCell& shown = Terminal.shadow[row][column];
      DrawCell(row, column, cell);
      shown = cell;
    }
  Terminal.shadow_valid = true;
  RingBell();
  move(Screen.cursor_row - 1, Screen.cursor_column - 1);
  ShowCursorLook(look);
}

void ShowSizeNotice() {
  erase();
  attrset(A_NORMAL);
  char line[80];
  std::snprintf(line, sizeof line, "This window is %d x %d.", COLS, LINES);
  mvaddnstr(0, 0, "Quorvax needs 80 x 24.", COLS);
  if (LINES > 1) mvaddnstr(1, 0, line, COLS);
  move(0, 0);
  ShowCursorLook(kCursorHidden);
}

// After a resize (ncurses has already resized stdscr): the whole screen is drawn anew from the
// model at the next flush, or the notice is shown while the window is too small. On the direct
// path ncurses clears the terminal now, with normal attributes, so that its blank stdscr is what
// the terminal shows and every cell written afterwards lands on a clean screen.
void TakeNewSize() {
  Terminal.fits = COLS >= kMinimumColumns && LINES >= kMinimumRows;
  Terminal.shown_rows = LINES >= kScreenRows ? kScreenRows : kMinimumRows;
  Terminal.shadow_valid = false;
  HandTerminalToCurses();
  erase();
  clearok(curscr, TRUE);
  if (Direct.active) refresh();
  if (!Terminal.fits) ShowSizeNotice();
}

// After a stop: the next refresh takes the terminal again (raw mode, keypad mode, the
// alternate screen), the whole screen is drawn anew and the cursor look set again. A stop from
// outside (SIGSTOP) left ncurses' modes in place, but the shell may have changed the terminal
// meanwhile, so it is given back first and taken again like after SIGTSTP.
void RetakeTerminal() {
  HandTerminalToCurses();
  if (!isendwin()) endwin();
  Terminal.cursor_look = kCursorUnknown;
  TakeNewSize();
}

// ---------------------------------------------------------------------------------------------
// Leaving

void GiveTerminalBack() {
  if (!Terminal.started) return;
  Terminal.started = false;
  RestoreCursor();
  attrset(A_NORMAL);
  if (!Terminal.alternate_screen) {
    // No alternate screen (the Linux console): leave a clean screen rather than the editor's.
    clear();
    refresh();
  }
  endwin();
  std::fflush(stdout);
}

void RefuseSize(int columns, int rows) {
  std::fprintf(stderr,
               "quorvax: the terminal is %d x %d (columns x rows); Quorvax needs at least "
               "%d x %d.\n",
               columns, rows, kMinimumColumns, kMinimumRows);
  std::exit(1);
}

[[noreturn]] void BreakRequest() {
  flushinp();  // pending keys are discarded
  GiveTerminalBack();
  std::fputs("^C\n", stdout);
  std::fflush(stdout);
  std::exit(255);
}

// SIGTSTP: the terminal is given back and the program stops; when it is continued, the
// terminal is taken again and the screen repainted.
void StopHere() {
  RestoreCursor();
  endwin();
  std::fflush(stdout);
  InstallHandler(SIGTSTP, SIG_DFL, 0);
  raise(SIGTSTP);
  InstallHandler(SIGTSTP, NoteStop, 0);
  continued = 0;
  RetakeTerminal();
}

void ActOnSignals() {
  if (end_signal != 0) {
    const int signal_number = end_signal;
    if (signal_number == SIGINT) BreakRequest();
    GiveTerminalBack();
    std::exit(128 + signal_number);
  }
  if (stop_requested) {
    stop_requested = 0;
    StopHere();
  }
  if (continued) {
    continued = 0;
    RetakeTerminal();
  }
}

// ---------------------------------------------------------------------------------------------
// Keys

void QueueCode(int code) {
  key_queue[(queue_first + queue_count) % kQueueSize] = code;
  ++queue_count;
}

int TakeQueuedCode() {
  const int code = key_queue[queue_first];
  queue_first = (queue_first + 1) % kQueueSize;
  --queue_count;
  return code;
}

void QueueKey(TerminalKey key) {
  switch (key.meaning) {
    case KeyMeaning::kNothing: break;
    case KeyMeaning::kBreak: BreakRequest();
    case KeyMeaning::kCode:
    case KeyMeaning::kEscape:
      if (queue_count < kQueueSize) QueueCode(key.code);
      break;
    case KeyMeaning::kExtended:
      if (queue_count + 2 <= kQueueSize) {
        QueueCode(kKeyExtended);
        QueueCode(key.code);
      }
      break;
  }
}

// Reads what is already waiting, without blocking; false when nothing is.
bool ReadWaiting(int& status, wint_t& character) {
  nodelay(stdscr, TRUE);
  status = get_wch(&character);
  wtimeout(stdscr, kWakeUpMilliseconds);
  return status != ERR;
}

// Pre: ESC has just been read. ncurses hands out a 27 either when nothing followed it within the
// Esc delay (a lone Esc) or when what followed matched no key (Alt+key, an unknown sequence), and
// then the rest is already waiting. The rest is swallowed, so that it becomes one extended key
// that does nothing instead of Esc and stray characters.
TerminalKey ReadAfterEscape() {
  int status;
  wint_t character;
  if (!ReadWaiting(status, character)) return TerminalKey{KeyMeaning::kCode, kKeyEsc};
  if (status == KEY_CODE_YES && character == KEY_RESIZE) {
    TakeNewSize();
    return TerminalKey{KeyMeaning::kCode, kKeyEsc};
  }
  // Esc Esc: Alt with a key that sends a sequence of its own (rxvt); take that sequence too.
  if (status == OK && character == kKeyEsc && !ReadWaiting(status, character))
    return TerminalKey{KeyMeaning::kExtended, kScanUnknown};
  if (status == OK && (character == '[' || character == 'O')) {
    // CSI: parameter and intermediate bytes (0x20-0x3F) up to a final byte (0x40-0x7E); SS3:
    // one more byte. Anything else (the Esc of the next key, a decoded key) ends the sequence
    // and is put back, so the next key is not lost.
    const bool control_sequence = character == '[';
    for (int swallowed = 0; swallowed < 32 && ReadWaiting(status, character); ++swallowed) {
      if (status != OK) {
        ungetch(static_cast<int>(character));
        break;
      }
      if (character < 0x20 || character > 0x7E) {
        unget_wch(static_cast<wchar_t>(character));
        break;
      }
      if (!control_sequence || character >= 0x40) break;
    }
  }
  return TerminalKey{KeyMeaning::kExtended, kScanUnknown};
}

void DefineAlternateKeys() {
  for (int i = 0; i < kAlternateKeySequenceCount; ++i) {
    const KeySequence& alternate = kAlternateKeySequences[i];
    // Only sequences the terminfo entry leaves free: its own bindings win.
    if (key_defined(alternate.sequence) == 0) define_key(alternate.sequence, alternate.curses_key);
  }
}

bool NoColourRequested() {
  const char* no_colour = std::getenv("NO_COLOR");
  return no_colour != nullptr && no_colour[0] != '\0';
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The backend's procedures

void StartTerminal() {
  std::setlocale(LC_ALL, "");
  Terminal.utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;

  // Refuse a small window before anything shows on it.
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0 &&
      (size.ws_col < kMinimumColumns || size.ws_row < kMinimumRows))
    RefuseSize(size.ws_col, size.ws_row);

  saved_termios_valid = tcgetattr(STDIN_FILENO, &saved_termios) == 0;
  InstallSignalHandlers();

  const bool known = newterm(nullptr, stdout, stdin) != nullptr;
  Terminal.started = known;
  // A terminal that cannot place the cursor (dumb, a printing terminal) cannot show the screen.
  if (!known || Capability("cup") == nullptr) {
    GiveTerminalBack();
    const char* term = std::getenv("TERM");
    std::fprintf(stderr, "quorvax: cannot use the terminal type \"%s\" for a full screen.\n",
                 term != nullptr ? term : "");
    std::exit(1);
  }
  if (COLS < kMinimumColumns || LINES < kMinimumRows) {
    const int columns = COLS;
    const int rows = LINES;
    GiveTerminalBack();
    RefuseSize(columns, rows);
  }

  raw();  // Ctrl+C arrives as a key, Ctrl+S and Ctrl+Q do not stop the output
  noecho();
  nonl();  // Enter gives 13
  keypad(stdscr, TRUE);
  if (std::getenv("ESCDELAY") == nullptr) set_escdelay(25);
  wtimeout(stdscr, kWakeUpMilliseconds);
  DefineAlternateKeys();

  Terminal.colours = has_colors() && !NoColourRequested();
  if (Terminal.colours) {
    start_color();
    Terminal.colours = COLORS >= 8 && COLOR_PAIRS >= 64;
    Terminal.sixteen_colours = COLORS >= 16 && COLOR_PAIRS >= 128;
    if (Terminal.colours) InitColourPairs();
  }

  // The direct path needs the colours as 16 foregrounds and 8 backgrounds, and UTF-8.
  Direct.active =
      Terminal.utf8 && Terminal.colours && Terminal.sixteen_colours && PrepareDirectOutput();
  if (Direct.active) leaveok(stdscr, TRUE);  // ncurses never moves the cursor itself

  Terminal.cursor_style = Capability("Ss");
  Terminal.linux_console = std::strncmp(termname(), "linux", 5) == 0;
  Terminal.alternate_screen = Capability("rmcup") != nullptr;
  PrepareCrashRestore();

  ResetScreen(kColourText80x25, Terminal.colours ? kColourText80x25.mode : kMonochromeVideoMode);
  Terminal.cursor_look = kCursorUnknown;
  TakeNewSize();
}

int ReadKey() {
  for (;;) {
    ActOnSignals();
    if (Terminal.fits && queue_count > 0) return TakeQueuedCode();
    if (Terminal.fits) FlushScreenModel();
    wint_t character = 0;
    const int status = get_wch(&character);
    if (status == ERR) continue;  // a signal or the wake-up
    if (status == KEY_CODE_YES && character == KEY_RESIZE) {
      TakeNewSize();
      continue;
    }
    TerminalKey key = status == KEY_CODE_YES ? TranslateCursesKey(static_cast<int>(character))
                                             : TranslateCharacter(character);
    if (key.meaning == KeyMeaning::kEscape) key = ReadAfterEscape();
    QueueKey(key);
  }
}

Date Today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return Date{static_cast<std::uint16_t>(local.tm_year + 1900),
              static_cast<std::uint16_t>(local.tm_mon + 1),
              static_cast<std::uint16_t>(local.tm_mday)};
}

TimeOfDay Now() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return TimeOfDay{static_cast<std::uint16_t>(local.tm_hour),
                   static_cast<std::uint16_t>(local.tm_min)};
}

void EndProgram(int status) {
  GiveTerminalBack();
  WriteExitNotes();
  std::exit(status);
}

// The report goes to standard error, so that `quorvax X 2>err` keeps it off the screen.
void FatalError(int code, std::string_view place) {
  GiveTerminalBack();
  WriteReportLine(FatalErrorLine(code, place));
  WriteExitNotes();
  std::exit(code);
}
