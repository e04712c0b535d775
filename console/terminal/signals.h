// Signals. Three are acted on at the next key read, from normal code: SIGTSTP (suspend), SIGCONT
// (take the terminal again) and SIGWINCH (resize); they are blocked except while the key read
// waits, so none is missed or lands in the middle of drawing. Every other signal whose default
// action ends the program ends it at once, through LeaveOnSignal, SIGINT included: in raw mode
// Ctrl+C is a key (the break request), so a SIGINT comes from outside, as a SIGTERM does.
// SIGXFSZ is ignored, so a file-size limit shows as a short write.
#pragma once

#include <csignal>

// Set by the handlers, cleared by the key read when it acts on them.
extern volatile std::sig_atomic_t StopSignalled;      // SIGTSTP
extern volatile std::sig_atomic_t ContinueSignalled;  // SIGCONT
extern volatile std::sig_atomic_t ResizeSignalled;    // SIGWINCH

// Installs every handler (a signal the parent ignores stays ignored) and blocks the three above.
void InstallSignalHandlers();

// The signal mask to wait with: the three signals above let through.
const sigset_t& WaitingSignalMask();

// Stops the program as SIGTSTP's default would; returns once it is continued.
void StopProgramHere();

// The one way out on a signal and when the terminal goes away: gives the terminal back, has the
// program save what it would lose (console/forced_exit.h: the rescue of unsaved edits), writes
// the exit notes and ends with status 128 + the signal's number; a crash signal (SIGSEGV,
// SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS) is raised again with its default action
// instead, so a core dump still happens. Async-signal-safe: a signal handler calls it directly.
[[noreturn]] void LeaveOnSignal(int signal_number);

// What runs in a signal handler. The handlers of the three deferred signals only set their flag;
// every other handler calls LeaveOnSignal, which calls, and must call no more than:
//   RestoreTerminalNow (console/terminal/restore.h), with WriteToTerminal
//     (console/terminal/output.h), the flag CursorStyleChanged and CursorStyleReset
//     (console/terminal/cursor.h) and the flag AnsweredCursorStyle (console/terminal/answers.h);
//   SaveUnsavedWorkBeforeForcedExit (console/forced_exit.h), which is RescueUnsavedEdits with
//     TableHasUnsavedEdits (track/rescue.h), reading the edit still open in a cell, and through
//     them the system's memcmp and memcpy, the file service's HoldAllSignals, ReleaseSignals,
//     MonotonicSeconds, CreateUnnamedFile, NameUnnamedFile, NameTaken, CloseUnnamedFile,
//     TakeOwnerOf, WriteFileAt, OpenFileForReading, IdentifyFile, SameFileUnchanged,
//     NextDataStretch, ReadFileAt, SetFileLength, SyncFile, CloseFile, OpenFailure,
//     DirectoryOfPath and LeafOfPath (console/services/files.h), the report's AppendPlain,
//     AppendVisible and AddExitNote (console/services/report.h), and DecimalText and TextView
//     (console/text.h) and DecodeUtf8 (console/utf8.h);
//   WriteExitNotes, with WriteReportLine (console/services/report.h);
//   and the system's signal, sigfillset, sigemptyset, sigaddset, sigprocmask, raise and _exit.
// Each of these is async-signal-safe: only async-signal-safe system calls, fixed buffers, plain
// loops, no allocation, stdio, locale or exception. A change to one of them keeps it so; a
// handler that is to call anything else adds it here first, held to the same rule.
