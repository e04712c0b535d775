// The terminal's life, and the owner of the terminal backend: taking the terminal at start (raw
// mode, the alternate screen, keypad transmit, marked pastes), taking it again after a suspend
// or a stop from outside, following its size, and giving it back on every way out: the normal
// end, the fatal report and the break request here, the signals and a crash through
// console/terminal/signals.h. It defines StartTerminal (console/terminal/terminal.h) and the
// backend's ReadKey, ReadPastedCharacter, EndProgram and FatalError (console/backend.h), and it
// decides when the screen goes out. The units it calls report to it and never call back: the
// key read says what it found (a key, none, a pasted character, Ctrl+C, Ctrl+L, the suspend key,
// a signal, the end of the terminal) and the acting is done here.

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "console/backend.h"
#include "console/keys.h"
#include "console/screen.h"
#include "console/services/report.h"
#include "console/terminal/answers.h"
#include "console/terminal/clock.h"
#include "console/terminal/cursor.h"
#include "console/terminal/decoder.h"
#include "console/terminal/entry.h"
#include "console/terminal/input.h"
#include "console/terminal/output.h"
#include "console/terminal/paste.h"
#include "console/terminal/pen.h"
#include "console/terminal/render.h"
#include "console/terminal/restore.h"
#include "console/terminal/runs.h"
#include "console/terminal/shadow.h"
#include "console/terminal/signals.h"
#include "console/terminal/terminal.h"

namespace {

// Sizes past any real terminal are taken as this; nothing is allocated by size either way.
constexpr int kLargestSize = 9999;

// When the screen goes out. Keys change the screen model as they come, and the changes are sent
// as one update when no typed key waits. While the terminal keeps up, that is at once. When an
// update is due within kCloseUpdatesMilliseconds of the one before (a key held down, keys that
// queued up on a slow line), the terminal is first asked for its identification
// (console/terminal/answers.h), which it answers only once it has taken all that came before;
// until the answer is back, keys go on changing the model but nothing more is sent, and then the
// screen as it is by then goes out as one update, asking again. Each update that follows one
// closely asks, so the terminal gets about one update per round trip, never a queue of screens
// it has not shown yet; on a fast terminal the answer is back before the next key. When the
// answer is not back within the answer wait (the line is stalled), the update goes out all the
// same, still asking. A terminal that has never answered is neither asked here nor waited for:
// it is drawn as if nobody asked.
constexpr int kCloseUpdatesMilliseconds = 40;

// Written and read by SendScreenWhenDue.
struct Pacing {
  long long last_update = -kCloseUpdatesMilliseconds;  // when the last update that sent anything
                                                       // went out
  bool asked = false;  // an identification request went out with that update or after it
  bool held = false;   // an update waits for the terminal's answer
};

Pacing pacing;

// Sends the screen update when it is due, in one write; returns how long the key read may wait
// before it is due again (-1: until a key or a signal comes).
int SendScreenWhenDue() {
  if (!TerminalFitsScreen()) return -1;  // the size notice shows
  if (Answers() == AnswerState::kAwaited) {
    pacing.held = true;
    return MillisecondsUntilOverdue();
  }
  const long long now = MonotonicMilliseconds();
  const bool close = now - pacing.last_update < kCloseUpdatesMilliseconds;
  if (close && !pacing.asked && TerminalAnswers() && ScreenUpdatePending()) {
    // Has the terminal taken the update before? It says so before this one goes out.
    AskForIdentification();
    FlushOutput();
    pacing.asked = pacing.held = true;
    return MillisecondsUntilOverdue();
  }
  const unsigned long long before = OutputCount();
  DrawScreenUpdate();
  if (OutputCount() != before) {
    // The drawing may have asked already (the cursor's style, console/terminal/cursor.h).
    pacing.asked = Answers() == AnswerState::kAwaited;
    if ((close || pacing.held) && TerminalAnswers() && !pacing.asked) {
      AskForIdentification();
      pacing.asked = true;
    }
    pacing.last_update = now;
  }
  pacing.held = false;
  FlushOutput();
  return -1;
}

// Raw mode: every byte as it is typed, Ctrl+C, Ctrl+Z and Ctrl+S as keys, no echo, and output
// exactly as written (a line feed only moves down).
void SetRawModes() {
  termios raw = StartModes();
  raw.c_iflag &=
      ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &raw);
}

void TakeTerminal() {
  if (ReadStartModes()) SetRawModes();
  OutputCapability(Capabilities.alternate_screen_on);
  if (!Capabilities.utf8) OutputCapability(Capabilities.line_drawing_enable);
  OutputCapability(Capabilities.keypad_on);
  OutputCapability(PasteMarkingOn());
  // Whether the terminal answers at all, for the pacing of the screen (SendScreenWhenDue).
  if (CanAskForIdentification() && !TerminalAnswers()) AskForIdentification();
  FlushOutput();
  NoteTerminalTaken();
  ForgetCursorLook();
  RepaintAtNextUpdate();
}

// The answers still on their way are taken in first, so that the shell never reads them.
void GiveTerminalBack() {
  DiscardOutput();
  AwaitAnswers();
  RestoreTerminalNow();
  NoteCursorStyleReset();
}

// The terminal's suspend character (stty susp), which raw mode delivers as a byte: the key read
// takes it out of the keys and reports it, and it suspends the program as SIGTSTP does. None
// when the modes cannot be read or the character is unset; never Esc, which starts the keys'
// sequences.
void WatchForSuspendKey() {
  unsigned char byte = ReadStartModes() ? StartModes().c_cc[VSUSP] : 0;
  if (byte == _POSIX_VDISABLE || byte == kKeyEsc) byte = 0;
  SetSuspendByte(byte);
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
               "%d x %d\n",
               columns, rows, kMinimumColumns, kMinimumRows);
  std::exit(1);
}

// SIGWINCH: reads the new size; the whole screen is drawn anew, or the notice shown while the
// window is too small.
void FollowNewSize() {
  ResizeSignalled = 0;
  int columns = Capabilities.width > 0 ? Capabilities.width : kMinimumColumns;
  int rows = Capabilities.height > 0 ? Capabilities.height : kScreenRows;
  ReadSize(columns, rows);
  SetTerminalSize(columns, rows);
  RepaintAtNextUpdate();
  if (!TerminalFitsScreen()) ShowSizeNotice();
}

// SIGTSTP and the suspend key: the shell's screen comes back and the program stops; when it
// goes on, the terminal is taken again and the whole screen drawn anew.
void SuspendProgram() {
  GiveTerminalBack();
  StopProgramHere();
  TakeTerminal();
  FollowNewSize();
}

// SIGCONT after a stop from outside: the terminal is taken again (the shell may have changed
// it meanwhile) and the whole screen drawn anew.
void RetakeTerminal() {
  ContinueSignalled = 0;
  TakeTerminal();
  FollowNewSize();
}

// Ctrl+C: pending keys are discarded, the terminal given back, "^C" and a line break
// written, and the program ends with status 255.
[[noreturn]] void BreakRequest() {
  DiscardTypedKeys();
  GiveTerminalBack();
  WriteToTerminal("^C\n", 3);
  WriteExitNotes();
  std::exit(255);
}

// Ctrl+L: whatever else wrote over the terminal goes, as the whole screen (or the notice of a
// window too small) and the cursor are drawn anew. Nothing else changes.
void RepaintWholeScreen() {
  ForgetCursorLook();
  RepaintAtNextUpdate();
  if (!TerminalFitsScreen()) ShowSizeNotice();
}

// What the key read reported instead of a key or a pasted character.
void ActOnInputEvent(InputEvent event) {
  switch (event) {
    case InputEvent::kBreak: BreakRequest();
    case InputEvent::kSuspend: SuspendProgram(); break;
    case InputEvent::kGone: LeaveOnSignal(SIGHUP);  // as a hangup
    case InputEvent::kRepaint: RepaintWholeScreen(); break;
    case InputEvent::kDropped: RingBellNow(); break;  // keys pressed while the notice shows
    case InputEvent::kNone:                           // the screen may be due now
    case InputEvent::kSignal:                         // acted on at the top of the read
    case InputEvent::kKey:
    case InputEvent::kPasteEnd: break;
  }
}

// The signals the handlers only noted, acted on between keys.
void ActOnSignals() {
  if (StopSignalled) SuspendProgram();
  if (ContinueSignalled) RetakeTerminal();
  if (ResizeSignalled) FollowNewSize();
}

}  // namespace

void StartTerminal() {
  // Only the character type is taken from the locale: it says whether the terminal reads UTF-8
  // (Capabilities.utf8), and nothing the terminal shows depends on the other parts. Loading them
  // all read thirteen files at each start.
  std::setlocale(LC_CTYPE, "");
  RefuseSmallWindow();  // before anything shows on the terminal
  if (!LoadTerminalEntry()) {
    // A terminal that cannot place the cursor (dumb, a printing terminal) cannot show the screen.
    // TERM comes from outside like a file name, so it is shown visibly too.
    const char* term = std::getenv("TERM");
    ReportText line;
    AppendText(line, "quorvax: cannot use the terminal type \"");
    AppendVisible(line, term != nullptr ? term : "");
    AppendText(line, "\" for a full screen");
    WriteReportLine(line);
    std::exit(1);
  }
  PreparePen();
  PrepareRuns();
  PrepareCursor();
  PreparePasteMarking();
  LoadEntryKeys();
  PrepareRestore();
  WatchForSuspendKey();
  InstallSignalHandlers();
  const bool colours = Capabilities.colours != ColourKind::kNone;
  ResetScreen(kColourText80x25,
              VideoModeOfDisplay(colours ? DisplayKind::kColour : DisplayKind::kMonochrome));
  TakeTerminal();
  FollowNewSize();
}

// The keys that wait come first; when none does, the screen goes out (when it is due), and the
// key read waits for a key, a signal or the time the screen is due.
int ReadKey() {
  for (;;) {
    ActOnSignals();
    Input input = NextInput(0);
    if (input.event == InputEvent::kNone) input = NextInput(SendScreenWhenDue());
    if (input.event == InputEvent::kKey) return input.code;
    ActOnInputEvent(input.event);
  }
}

int ReadPastedCharacter() {
  for (;;) {
    ActOnSignals();
    const Input input = NextPastedInput();
    if (input.event == InputEvent::kKey) return input.code;
    if (input.event == InputEvent::kPasteEnd) return -1;
    ActOnInputEvent(input.event);
  }
}

void EndProgram(int status) {
  GiveTerminalBack();
  RingPendingBell();
  WriteExitNotes();
  std::exit(status);
}

// The report goes to standard error, so that `quorvax X 2>err` keeps it off the screen.
void FatalError(int code, std::string_view place, std::string_view reason) {
  SetFatalReport(FatalErrorLine(code, place),
                 reason);  // said even if a signal cuts the way out short
  GiveTerminalBack();
  WriteExitNotes();
  std::exit(code);
}
