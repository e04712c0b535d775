// The file service's error codes, those of a DOS-like file service, and their words: how a file
// step went (FileOutcome), the code of a failed open or create, and the words for messages.
#pragma once

#include <string_view>

#include "console/services/report.h"

constexpr int kFileOk = 0;
constexpr int kFileNotFound = 2;
constexpr int kPathNotFound = 3;
constexpr int kTooManyOpenFiles = 4;
constexpr int kAccessDenied = 5;
constexpr int kReadFault = 100;   // a read gave fewer bytes than asked
constexpr int kWriteFault = 101;  // a write stored fewer bytes than asked; a full disk

// Refusals of the file service's own, where no system call failed; they stand in
// FileOutcome::cause where an errno would.
constexpr int kNotPlainFile = -1;    // a FIFO, device or socket, which is never read or written
constexpr int kNoWriteBits = -2;     // a plain file without any write permission bit
constexpr int kSavedElsewhere = -3;  // another copy of the program holds the file to write it

// How a file step went: code is kFileOk or the code of the failure (the exit status it ends
// the program with), and cause what lay behind it: the errno of the system call that failed,
// one of the refusals above, or 0 when nothing did (a short read or write of a working file).
struct FileOutcome {
  int code = kFileOk;
  int cause = 0;
};

// True when the step failed only because an entry already has the name: the one failure a
// creation may meet and try another name after. Async-signal-safe.
bool NameTaken(const FileOutcome& outcome);

// The outcome of a failed open or create from its errno: ENOENT is kFileNotFound when the
// directory exists and kPathNotFound when it does not; no space or inode left is kWriteFault;
// every other refusal is kAccessDenied. The errno is kept as the cause. Async-signal-safe.
FileOutcome OpenFailure(int error, std::string_view name);
// The outcome for a name that cannot be handed to the system (CopyPath of
// console/services/paths.h refused it): kFileNotFound for an empty name, else kPathNotFound
// with ENAMETOOLONG. Async-signal-safe.
FileOutcome UnusableNameFailure(std::string_view name);

// The words for a code in messages: "file not found", "access denied", "short read" ...
// Async-signal-safe.
const char* FileErrorWords(int code);
// Appends the system's reason for a cause in parentheses, " (is a directory)", or nothing when
// there is none or it would only say again what the code says (a missing file).
// Async-signal-safe.
void AppendFileCause(ReportText& text, int cause);
// The code's words followed by the cause's: "access denied (is a directory)".
// Async-signal-safe.
void AppendFileError(ReportText& text, const FileOutcome& outcome);
// The cause's words alone, "is a directory", or the code's where the cause would only say them
// again: the reason on the line after a fatal error report, whose code says the rest.
// Async-signal-safe.
void AppendFileReason(ReportText& text, const FileOutcome& outcome);
