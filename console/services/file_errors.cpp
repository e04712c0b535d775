/*
 * Turns errno values and the file service's own negative refusals into a code with a cause, and
 * those into message words. OpenFailure and UnusableNameFailure build a FileOutcome, and the
 * Append functions add its words to a ReportText that the caller owns. RestatesTheCode decides for
 * them whether the cause adds anything to the code. Nothing is remembered between calls.
 */
#include "console/services/file_errors.h"

#include <cerrno>
#include <cstdint>

#include "console/services/paths.h"
#include "console/text.h"

namespace {

// The system's reasons in the words of its own messages, in lower case as ours are. A table of
// our own, because strerror may allocate and follows the locale.
struct CauseWords {
  int cause;
  const char* words;
};

// The refusals are negative and errno values positive, so they share one column without clashing.
// Keep causes unique: the lookup takes the last matching row.
constexpr CauseWords kCauseWords[] = {
    {kNotPlainFile, "not a plain file"},
    {kNoWriteBits, "read-only file"},
    {kSavedElsewhere, "being saved by another copy of the program"},
    {EACCES, "permission denied"},
    {EPERM, "operation not permitted"},
    {EROFS, "read-only file system"},
    {EISDIR, "is a directory"},
    {ENOTDIR, "not a directory"},
    {ELOOP, "too many levels of symbolic links"},
    {ENAMETOOLONG, "file name too long"},
    {EEXIST, "file exists"},
    {ETXTBSY, "text file busy"},
    {EBUSY, "device or resource busy"},
    {ENOSPC, "no space left on device"},
    {EDQUOT, "disk quota exceeded"},
    {EFBIG, "file too large"},
    {EIO, "input/output error"},
    {ENXIO, "no such device or address"},
    {ENODEV, "no such device"},
    {EOVERFLOW, "value too large for defined data type"},
    {ENOMEM, "cannot allocate memory"},
    {EAGAIN, "resource temporarily unavailable"},
    {EINVAL, "invalid argument"},
    {EOPNOTSUPP, "operation not supported"},
    {EBADF, "bad file descriptor"},
    {ESTALE, "stale file handle"},
};

// Causes that say nothing the code does not: a missing file, a full table of descriptors.
bool RestatesTheCode(int cause) {
  return cause == 0 || cause == ENOENT || cause == EMFILE || cause == ENFILE;
}

// A cause without a row is shown by number, 71 as "system error 71". A new negative refusal needs
// a row, since the unsigned cast would turn -4 into 4294967292.
void AppendCauseWords(ReportText& text, int cause) {
  const CauseWords* known = nullptr;
  for (const CauseWords& row : kCauseWords)
    if (row.cause == cause) known = &row;
  if (known != nullptr) {
    AppendText(text, known->words);
  } else {
    AppendText(text, "system error ");
    AppendText(text, TextView(DecimalText(static_cast<std::uint32_t>(cause))));
  }
}

}  // namespace

bool NameTaken(const FileOutcome& outcome) {
  // OpenFailure files EEXIST under kAccessDenied with other refusals, so only the cause can tell a
  // taken name apart.
  return outcome.code != kFileOk && outcome.cause == EEXIST;
}

FileOutcome OpenFailure(int error, std::string_view name) {
  switch (error) {
    case ENOENT:
      // ENOENT alone does not say which part is missing, so the directory is checked:
      // "songs/a.trk" gives kPathNotFound when "songs" does not exist. The errno arrives as a
      // parameter, so this check cannot disturb the cause.
      return FileOutcome{DirectoryExists(DirectoryOfPath(name)) ? kFileNotFound : kPathNotFound,
                         error};
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return FileOutcome{kPathNotFound, error};
    case EMFILE:
    case ENFILE: return FileOutcome{kTooManyOpenFiles, error};
    // Creating a file can itself run out of space, which then gets the same code as a write to a
    // full disk.
    case ENOSPC:
    case EDQUOT: return FileOutcome{kWriteFault, error};
    default: return FileOutcome{kAccessDenied, error};  // EACCES, EPERM, EROFS, EISDIR, EEXIST ...
  }
}

FileOutcome UnusableNameFailure(std::string_view name) {
  // The ENOENT cause adds no words, so an empty name reads "file not found", while the other case
  // reads "path not found (file name too long)".
  return name.empty() ? FileOutcome{kFileNotFound, ENOENT}
                      : FileOutcome{kPathNotFound, ENAMETOOLONG};
}

const char* FileErrorWords(int code) {
  switch (code) {
    case kFileNotFound: return "file not found";
    case kPathNotFound: return "path not found";
    case kTooManyOpenFiles: return "too many open files";
    case kAccessDenied: return "access denied";
    case kReadFault: return "short read";
    case kWriteFault: return "short write";
    default: return "file error";
  }
}

void AppendFileCause(ReportText& text, int cause) {
  // Returns before the opening bracket, so a cause of 0 leaves no empty parentheses.
  if (RestatesTheCode(cause)) return;
  AppendText(text, " (");
  AppendCauseWords(text, cause);
  AppendText(text, ")");
}

void AppendFileError(ReportText& text, const FileOutcome& outcome) {
  AppendText(text, FileErrorWords(outcome.code));
  AppendFileCause(text, outcome.cause);
}

void AppendFileReason(ReportText& text, const FileOutcome& outcome) {
  // A kWriteFault with ENOSPC gives "no space left on device"; with cause 0 it falls back to
  // "short write", so the reason is not left blank.
  if (RestatesTheCode(outcome.cause))
    AppendText(text, FileErrorWords(outcome.code));
  else
    AppendCauseWords(text, outcome.cause);
}
