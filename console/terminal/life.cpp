#include "console/terminal/life.h"

#include <langinfo.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/backend.h"
#include "console/screen.h"
#include "console/services/report.h"
#include "console/terminal/cursor.h"
#include "console/terminal/decoder.h"
#include "console/terminal/entry.h"
#include "console/terminal/input.h"
#include "console/terminal/output.h"
#include "console/terminal/pen.h"
#include "console/terminal/render.h"
#include "console/terminal/signals.h"
#include "console/terminal/terminal.h"

namespace {

constexpr int kMinimumColumns = 80;
constexpr int kMinimumRows = 24;
// Sizes past any real terminal are taken as this; nothing is allocated by size either way.
constexpr int kLargestSize = 9999;

termios start_modes;
bool start_modes_known = false;
volatile std::sig_atomic_t terminal_taken = 0;
bool glyphs_in_utf8 = true;

// Prepared at start, so that a signal handler can give the terminal back.
char restore_sequence[512];
std::size_t restore_length = 0;
Bytes style_reset;

void AddToRestore(const char* capability) {
  const Bytes bytes = Expand(capability);
  if (bytes.length > sizeof restore_sequence - restore_length) return;
  std::memcpy(restore_sequence + restore_length, bytes.data, bytes.length);
  restore_length += bytes.length;
}

void PrepareRestore() {
  style_reset = CursorStyleReset();
  AddToRestore(Entry.line_drawing_off);
  AddToRestore(Entry.attributes_off);
  AddToRestore(Entry.cursor_shown);
  AddToRestore(Entry.keypad_off);
  // Without an alternate screen (the Linux console) the shell gets a clean screen back.
  if (Entry.alternate_screen_off == nullptr) AddToRestore(Entry.clear);
  AddToRestore(Entry.alternate_screen_off);
}

// Raw mode: every byte as it is typed, Ctrl+C, Ctrl+Z and Ctrl+S as keys, no echo, and output
// exactly as written (a line feed only moves down).
void SetRawModes() {
  termios raw = start_modes;
  raw.c_iflag &=
      ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &raw);
}

void TakeTerminal() {
  if (!start_modes_known) start_modes_known = tcgetattr(STDIN_FILENO, &start_modes) == 0;
  if (start_modes_known) SetRawModes();
  OutputCapability(Entry.alternate_screen_on);
  if (!glyphs_in_utf8) OutputCapability(Entry.line_drawing_enable);
  OutputCapability(Entry.keypad_on);
  FlushOutput();
  terminal_taken = 1;
  ForgetCursorLook();
  RepaintAtNextUpdate();
}

void GiveTerminalBack() {
  DiscardOutput();
  RestoreTerminalNow();
  NoteCursorStyleReset();
}

bool ReadSize(int& columns, int& rows) {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0)
    return false;
  columns = size.ws_col > kLargestSize ? kLargestSize : size.ws_col;
  rows = size.ws_row > kLargestSize ? kLargestSize : size.ws_row;
  return true;
}

void RefuseSmallWindow() {
  int columns = 0;
  int rows = 0;
  if (!ReadSize(columns, rows) || (columns >= kMinimumColumns && rows >= kMinimumRows)) return;
  std::fprintf(stderr,
               "quorvax: the terminal is %d x %d (columns x rows); Quorvax needs at least "
               "%d x %d.\n",
               columns, rows, kMinimumColumns, kMinimumRows);
  std::exit(1);
}

}  // namespace

void RestoreTerminalNow() {
  if (!terminal_taken) return;
  if (CursorStyleChanged) WriteToTerminal(style_reset.data, style_reset.length);
  WriteToTerminal(restore_sequence, restore_length);
  if (start_modes_known) tcsetattr(STDIN_FILENO, TCSANOW, &start_modes);
  terminal_taken = 0;
}

void StartTerminal() {
  // Only the character type is taken from the locale: it says whether the terminal reads UTF-8,
  // and nothing the terminal shows depends on the other parts. Loading them all read thirteen
  // files at each start.
  std::setlocale(LC_CTYPE, "");
  glyphs_in_utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  RefuseSmallWindow();  // before anything shows on the terminal
  if (!LoadTerminalEntry()) {
    // A terminal that cannot place the cursor (dumb, a printing terminal) cannot show the screen.
    // TERM comes from outside like a file name, so it is shown visibly too.
    const char* term = std::getenv("TERM");
    ReportText line;
    AppendPlain(line, "quorvax: cannot use the terminal type \"");
    AppendVisible(line, term != nullptr ? term : "");
    AppendPlain(line, "\" for a full screen.");
    WriteReportLine(line);
    std::exit(1);
  }
  PreparePen(glyphs_in_utf8);
  SetKeyEncoding(glyphs_in_utf8);
  LoadEntryKeys();
  PrepareRestore();
  InstallSignalHandlers();
  ResetScreen(kColourText80x25,
              Entry.colours != ColourKind::kNone ? kColourText80x25.mode : kMonochromeVideoMode);
  TakeTerminal();
  FollowNewSize();
}

void FollowNewSize() {
  ResizeSignalled = 0;
  int columns = Entry.width > 0 ? Entry.width : kMinimumColumns;
  int rows = Entry.height > 0 ? Entry.height : kScreenRows;
  ReadSize(columns, rows);
  SetTerminalSize(columns, rows);
  RepaintAtNextUpdate();
  if (!TerminalFitsScreen()) ShowSizeNotice();
}

void SuspendProgram() {
  GiveTerminalBack();
  StopProgramHere();
  TakeTerminal();
  FollowNewSize();
}

void RetakeTerminal() {
  ContinueSignalled = 0;
  TakeTerminal();
  FollowNewSize();
}

void BreakRequest() {
  DiscardTypedKeys();
  GiveTerminalBack();
  WriteToTerminal("^C\n", 3);
  WriteExitNotes();
  std::exit(255);
}

void EndProgram(int status) {
  GiveTerminalBack();
  RingPendingBell();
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
