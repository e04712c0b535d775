// The terminal console backend. The core draws only into the screen model (console/screen.h);
// each key read sends the cells that changed since the last one to the terminal through ncurses,
// shows the cursor where the model has it and in the look its shape word asks for, rings the bell
// the model counted, and then waits for the next key. Key decoding, resizes, signals and the ways
// out of the program are all handled here, so the core sees nothing but key codes.
#include "console/terminal.h"

#include <curses.h>
#include <langinfo.h>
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
  if (text == nullptr) return;
  [[maybe_unused]] ssize_t written = write(STDOUT_FILENO, text, std::strlen(text));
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
  refresh();  // the cursor goes to its place before it shows, and ncurses' output is flushed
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

// Sends the cells that changed, the bell and the cursor. ncurses sends the update itself when
// the key read refreshes the screen, in one batch (and holds it back while typed keys wait).
void FlushScreenModel() {
  for (int row = 0; row < Terminal.shown_rows; ++row)
    for (int column = 0; column < kScreenColumns; ++column) {
      const ScreenCell& cell = Screen.cells[row][column];
      ScreenCell& shown = Terminal.shadow[row][column];
      if (Terminal.shadow_valid && shown.glyph == cell.glyph &&
          shown.foreground == cell.foreground && shown.background == cell.background)
        continue;
      DrawCell(row, column, cell);
      shown = cell;
    }
  Terminal.shadow_valid = true;

  if (Screen.bells > Terminal.bells_rung) beep();
  Terminal.bells_rung = Screen.bells;

  CursorLook look = LookOfShape(Screen.cursor_shape);
  if (Screen.cursor_row > Terminal.shown_rows) look = kCursorHidden;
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
// model at the next flush, or the notice is shown while the window is too small.
void TakeNewSize() {
  Terminal.fits = COLS >= kMinimumColumns && LINES >= kMinimumRows;
  Terminal.shown_rows = LINES >= kScreenRows ? kScreenRows : kMinimumRows;
  Terminal.shadow_valid = false;
  erase();
  clearok(curscr, TRUE);
  if (!Terminal.fits) ShowSizeNotice();
}

// After a stop: the next refresh takes the terminal again (raw mode, keypad mode, the
// alternate screen), the whole screen is drawn anew and the cursor look set again. A stop from
// outside (SIGSTOP) left ncurses' modes in place, but the shell may have changed the terminal
// meanwhile, so it is given back first and taken again like after SIGTSTP.
void RetakeTerminal() {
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
  std::exit(status);
}

void FatalError(int code, std::string_view place) {
  GiveTerminalBack();
  std::printf("Runtime error %03d at %.*s.\n", code, static_cast<int>(place.size()), place.data());
  std::fflush(stdout);
  std::exit(code);
}
