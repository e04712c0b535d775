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
// every other handler calls LeaveOnSignal, which calls the procedures below, by the header that
// declares them, and the functions of the system after them, and no more (but for the helpers
// inside those procedures' units). RestoreTerminalNow reads the flag CursorStyleChanged
// (console/terminal/cursor.h) and the flag AnsweredCursorStyle (console/terminal/answers.h); the
// rescue reads the edit still open in a cell. Of the system:
// functions on POSIX's list of async-signal-safe ones; three system calls that list leaves out,
// which the C library on Linux passes straight to the kernel; and two pieces of C++ that compile
// to plain code.
//   console/terminal/restore.h          RestoreTerminalNow
//   console/terminal/output.h           WriteToTerminal
//   console/terminal/cursor.h           CursorStyleReset
//   console/forced_exit.h               SaveUnsavedWorkBeforeForcedExit (track/rescue.cpp)
//   track/rescue.h                      RescueUnsavedEdits
//   track/disk_file.h                   DiffersFromDisk
//   track/table.h                       FieldNumbered, FieldName
//   console/services/unnamed_file.h     CreateUnnamedFile, NameUnnamedFile, CloseUnnamedFile
//   console/services/files.h            OpenFileForReading, SameFileUnchanged,
//                                       NextDataStretch, ReadFileAt, WriteFileAt, SetFileLength,
//                                       SyncFile, CloseFile, TakeOwnerOf
//   console/services/file_errors.h      NameTaken, OpenFailure, UnusableNameFailure
//   console/services/paths.h            CopyPath, CopyDirectoryPath, DirectoryOfPath, LeafOfPath,
//                                       DirectoryExists
//   console/services/held_signals.h     HoldAllSignals, ReleaseSignals
//   console/services/monotonic_clock.h  MonotonicSeconds
//   console/services/report.h           AppendVisible, AddExitNote, WriteReportLine,
//                                       WriteExitNotes
//   console/text.h                      TextView, AppendChar, AppendText, DecimalText, HexText
//   console/utf8.h                      DecodeUtf8, ReadUtf8Byte
//   POSIX                               sigfillset, sigemptyset, sigaddset, sigprocmask, signal,
//                                       raise, _exit, write, poll, tcsetattr, open, close, stat,
//                                       fstat, fcntl, lseek, ftruncate, fsync, fchown, fchmod,
//                                       link, linkat, unlink, getpid, clock_gettime, memcmp,
//                                       memcpy
//   Linux                               pread, pwrite, renameat2
//   C++                                 std::string_view (its constructor),
//                                       std::atomic_signal_fence
// Each procedure of the list says "Async-signal-safe" where its header declares it: it makes
// only async-signal-safe system calls, with fixed buffers and plain loops and no allocation,
// stdio, locale or exception. A change to one of them keeps it so; a handler that is to call
// anything else adds it here first, held to the same rule. `ctest -R signal_safety` follows the
// calls from LeaveOnSignal and holds the list and the marks to them.
