#include "console/terminal/signals.h"

#include <unistd.h>

#include "console/forced_exit.h"
#include "console/services/report.h"
#include "console/terminal/restore.h"

volatile std::sig_atomic_t StopSignalled = 0;
volatile std::sig_atomic_t ContinueSignalled = 0;
volatile std::sig_atomic_t ResizeSignalled = 0;

namespace {

sigset_t deferred_signals;
sigset_t waiting_mask;

// The crash handlers run on a stack of their own, so that a crash from an exhausted stack still
// gives the terminal back and rescues the edits. Its pages are touched only by a crash.
alignas(16) char crash_stack[64 * 1024];

constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};

// Signals whose default action is to ignore them, to stop the program, or that have a job
// here; every other catchable signal ends the program by default. SIGINT is among those that
// end it: raw mode turns Ctrl+C into a key, so a SIGINT comes from outside (kill -INT).
constexpr int kNotEnding[] = {SIGCHLD, SIGURG,  SIGWINCH, SIGCONT, SIGSTOP,
                              SIGTSTP, SIGTTIN, SIGTTOU,  SIGKILL, SIGXFSZ};

bool IsOneOf(int signal_number, const int* list, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i)
    if (list[i] == signal_number) return true;
  return false;
}

bool IsCrash(int signal_number) {
  return IsOneOf(signal_number, kCrashSignals, sizeof kCrashSignals / sizeof kCrashSignals[0]);
}

void NoteStop(int) {
  StopSignalled = 1;
}
void NoteContinue(int) {
  ContinueSignalled = 1;
}
void NoteResize(int) {
  ResizeSignalled = 1;
}
void Leave(int signal_number) {
  LeaveOnSignal(signal_number);
}

void Install(int signal_number, void (*handler)(int), int flags) {
  struct sigaction previous {};
  if (sigaction(signal_number, nullptr, &previous) != 0) return;  // reserved by the C library
  // A signal the parent told us to ignore (nohup, a background job) stays ignored.
  if (previous.sa_handler == SIG_IGN) return;
  struct sigaction action {};
  action.sa_handler = handler;
  sigfillset(&action.sa_mask);  // nothing else runs while a handler ends the program
  action.sa_flags = flags;      // never SA_RESTART: a waiting key read must return
  sigaction(signal_number, &action, nullptr);
}

}  // namespace

void InstallSignalHandlers() {
  signal(SIGXFSZ, SIG_IGN);
  stack_t alternate{};
  alternate.ss_sp = crash_stack;
  alternate.ss_size = sizeof crash_stack;
  const int on_own_stack = sigaltstack(&alternate, nullptr) == 0 ? SA_ONSTACK : 0;
  for (int signal_number = 1; signal_number <= SIGRTMAX; ++signal_number) {
    if (IsCrash(signal_number))
      Install(signal_number, Leave, SA_RESETHAND | SA_NODEFER | on_own_stack);
    else if (!IsOneOf(signal_number, kNotEnding, sizeof kNotEnding / sizeof kNotEnding[0]))
      Install(signal_number, Leave, 0);
  }
  Install(SIGTSTP, NoteStop, 0);
  Install(SIGCONT, NoteContinue, 0);
  Install(SIGWINCH, NoteResize, 0);
  for (sigset_t* set : {&deferred_signals, &waiting_mask}) sigemptyset(set);
  for (int signal_number : {SIGTSTP, SIGCONT, SIGWINCH})
    sigaddset(&deferred_signals, signal_number);
  sigprocmask(SIG_BLOCK, &deferred_signals, &waiting_mask);
  for (int signal_number : {SIGTSTP, SIGCONT, SIGWINCH}) sigdelset(&waiting_mask, signal_number);
}

const sigset_t& WaitingSignalMask() {
  return waiting_mask;
}

void StopProgramHere() {
  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  sigaction(SIGTSTP, &stop, nullptr);
  // SIGCONT is let through too, so its handler runs as the program goes on and not later.
  sigprocmask(SIG_UNBLOCK, &deferred_signals, nullptr);
  raise(SIGTSTP);
  sigprocmask(SIG_BLOCK, &deferred_signals, nullptr);
  Install(SIGTSTP, NoteStop, 0);
  StopSignalled = 0;
  ContinueSignalled = 0;
}

// The terminal comes back first, so that it is the shell's again even if the rescue meets a
// second fault; the rescue's note is then written with the others. Every other signal is held
// from here on: a second one must not cut the way out short, and the end of the terminal comes
// here from normal code, where only the deferred three are blocked.
void LeaveOnSignal(int signal_number) {
  sigset_t all;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, nullptr);
  RestoreTerminalNow();
  SaveUnsavedWorkBeforeForcedExit();
  WriteExitNotes();
  if (IsCrash(signal_number)) {
    signal(signal_number, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal_number);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal_number);
  }
  _exit(128 + signal_number);
}
