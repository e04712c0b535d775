#include "console/services/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

// A NUL-terminated copy of a name, for the system calls.
struct PathBuffer {
  char chars[4096] = {};
};

bool CopyPath(std::string_view name, PathBuffer& path) {
  if (name.empty() || name.size() >= sizeof(path.chars)) return false;
  if (name.find('\0') != std::string_view::npos) return false;
  std::memcpy(path.chars, name.data(), name.size());
  path.chars[name.size()] = '\0';
  return true;
}

FileOutcome Outcome(int code, int cause) {
  return FileOutcome{code, cause};
}

// A name that cannot be handed to the system: empty, too long, or with a zero byte in it.
FileOutcome UnusableName(std::string_view name) {
  return name.empty() ? Outcome(kFileNotFound, ENOENT) : Outcome(kPathNotFound, ENAMETOOLONG);
}

bool DirectoryExists(std::string_view directory) {
  if (directory.empty()) return true;
  PathBuffer path;
  struct stat status;
  return CopyPath(directory, path) && stat(path.chars, &status) == 0 && S_ISDIR(status.st_mode);
}

// A failed write, sync or close: kAccessDenied for a descriptor not open for writing, else a
// write fault, with the errno.
FileOutcome WriteFailure(int error) {
  return Outcome(error == EBADF ? kAccessDenied : kWriteFault, error);
}

void CloseQuietly(int descriptor) {
  const int saved = errno;
  close(descriptor);
  errno = saved;
}

// Why an open file may not be used: a directory, another kind that is not a plain file, or with
// writable, a plain file that no one may write. 0 when it may.
int RefusalOf(const struct stat& status, bool writable) {
  if (S_ISDIR(status.st_mode)) return EISDIR;
  if (!S_ISREG(status.st_mode)) return kNotPlainFile;
  if (writable && (status.st_mode & 0222) == 0) return kNoWriteBits;
  return 0;
}

// Opens without blocking (a FIFO must not hang us) and refuses anything but a plain file; with
// writable, also a plain file that no one may write.
FileOutcome OpenPlainFile(std::string_view name, int flags, bool writable, FileHandle& file) {
  PathBuffer path;
  if (!CopyPath(name, path)) return UnusableName(name);
  const int descriptor = open(path.chars, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (descriptor < 0) return OpenFailure(errno, name);
  struct stat status;
  if (fstat(descriptor, &status) != 0) {
    const FileOutcome failed = Outcome(kAccessDenied, errno);
    CloseQuietly(descriptor);
    return failed;
  }
  if (const int refusal = RefusalOf(status, writable); refusal != 0) {
    close(descriptor);
    return Outcome(kAccessDenied, refusal);
  }
  const int status_flags = fcntl(descriptor, F_GETFL);
  if (status_flags != -1) fcntl(descriptor, F_SETFL, status_flags & ~O_NONBLOCK);
  file.descriptor = descriptor;
  return {};
}

// A write beyond the file size limit must come back as a short write (code kWriteFault), not
// end the program through the signal the system sends by default. Set before every write, as
// writes are rare and nothing else may have put the default back since.
void IgnoreFileSizeSignal() {
  std::signal(SIGXFSZ, SIG_IGN);
}

// Reads the next block of entries into the search's buffer; false at the end of the directory
// or when it cannot be read.
bool ReadDirectoryBlock(DirectorySearch& search) {
  ssize_t count;
  do {
    count = getdents64(search.descriptor, search.buffer, sizeof search.buffer);
  } while (count < 0 && errno == EINTR);
  search.next = 0;
  search.filled = count > 0 ? static_cast<std::size_t>(count) : 0;
  return count > 0;
}

bool IsDotOrDotDot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

void TakeIdentity(const struct stat& status, FileIdentity& identity) {
  identity.device = status.st_dev;
  identity.inode = status.st_ino;
  identity.size = status.st_size;
  identity.modified_seconds = status.st_mtim.tv_sec;
  identity.modified_nanoseconds = status.st_mtim.tv_nsec;
  identity.permissions = status.st_mode & 07777;
  identity.owner = status.st_uid;
  identity.group = status.st_gid;
}

// The system's reasons in the words of its own messages, in lower case as ours are. A table of
// our own, because strerror may allocate and follows the locale.
struct CauseWords {
  int cause;
  const char* words;
};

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

// The descriptor's path under /proc, for linking a file that has no name: "/proc/self/fd/N".
void DescriptorPath(int descriptor, PathBuffer& path) {
  const Text<20> digits = DecimalText(static_cast<std::uint32_t>(descriptor));
  constexpr std::string_view kLead = "/proc/self/fd/";
  std::memcpy(path.chars, kLead.data(), kLead.size());
  std::memcpy(path.chars + kLead.size(), digits.chars, digits.length);
  path.chars[kLead.size() + digits.length] = '\0';
}

// The hidden temporary name beside a name: its directory, ".", its leaf, ".", the process id,
// a number when that is taken, and ".part". False when it does not fit.
bool FormTemporaryName(std::string_view beside, unsigned attempt, char* out, std::size_t size) {
  const std::string_view directory = DirectoryOfPath(beside);
  const std::string_view leaf = LeafOfPath(beside);
  const Text<20> process = DecimalText(static_cast<std::uint32_t>(getpid()));
  const Text<20> number = DecimalText(attempt);
  std::size_t length = 0;
  bool fits = true;
  const auto put = [&](std::string_view part) {
    for (char c : part) {
      if (length + 1 < size)
        out[length++] = c;
      else
        fits = false;
    }
  };
  if (!directory.empty()) {
    put(directory);
    if (directory != "/") put("/");
  }
  put(".");
  put(leaf);
  put(".");
  put(TextView(process));
  if (attempt > 0) {
    put("-");
    put(TextView(number));
  }
  put(".part");
  out[length] = '\0';
  return fits;
}

constexpr unsigned kTemporaryAttempts = 100;

// How long a hidden temporary must have been left alone before it counts as left for good.
constexpr time_t kStaleSeconds = 60;

bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// The process id in a hidden temporary's name, ".NAME.PID.part" or ".NAME.PID-N.part" with mark
// in NAME, as FormTemporaryName makes it; 0 for any other name.
pid_t TemporaryOwner(std::string_view entry, std::string_view mark) {
  constexpr std::string_view kEnd = ".part";
  if (entry.size() <= 1 + kEnd.size() || entry[0] != '.' || !entry.ends_with(kEnd)) return 0;
  const std::string_view rest = entry.substr(1, entry.size() - 1 - kEnd.size());
  const std::size_t dot = rest.rfind('.');
  if (dot == std::string_view::npos || rest.substr(0, dot).find(mark) == std::string_view::npos)
    return 0;
  const std::string_view number = rest.substr(dot + 1);
  const std::size_t dash = number.find('-');
  const std::string_view process = number.substr(0, dash);
  if (!AllDigits(process) || process.size() > 9) return 0;
  if (dash != std::string_view::npos && !AllDigits(number.substr(dash + 1))) return 0;
  pid_t owner = 0;
  for (char c : process) owner = owner * 10 + (c - '0');
  return owner;
}

bool ProcessIsGone(pid_t process) {
  return kill(process, 0) != 0 && errno == ESRCH;
}

FileOutcome CreateHiddenFile(std::string_view beside, mode_t mode, UnnamedFile& unnamed) {
  for (unsigned attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
    if (!FormTemporaryName(beside, attempt, unnamed.temporary, sizeof unnamed.temporary))
      return Outcome(kPathNotFound, ENAMETOOLONG);
    const int descriptor = open(
        unnamed.temporary, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, mode);
    if (descriptor >= 0) {
      unnamed.file.descriptor = descriptor;
      unnamed.hidden = true;
      return {};
    }
    if (errno != EEXIST) return OpenFailure(errno, beside);
  }
  return Outcome(kAccessDenied, EEXIST);
}

// Whether an O_TMPFILE open failed because the file system or kernel cannot make such files,
// rather than for a reason any creation would meet.
bool CannotBeAnonymous(int error) {
  return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

// Links a file that has no name: by its descriptor where we may (a right root has), else
// through its path under /proc. Returns 0 or the errno.
int LinkAnonymous(int descriptor, const char* name) {
  if (linkat(descriptor, "", AT_FDCWD, name, AT_EMPTY_PATH) == 0) return 0;
  if (errno == EEXIST) return EEXIST;
  PathBuffer by_path;
  DescriptorPath(descriptor, by_path);
  if (linkat(AT_FDCWD, by_path.chars, AT_FDCWD, name, AT_SYMLINK_FOLLOW) == 0) return 0;
  return errno;
}

// Moves the hidden temporary to the name, never over an entry: a rename that refuses to replace,
// or where the file system lacks that, a link and the removal of the temporary name. Returns 0
// or the errno.
int MoveHidden(const char* temporary, const char* name) {
  if (renameat2(AT_FDCWD, temporary, AT_FDCWD, name, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  if (link(temporary, name) != 0) return errno;
  unlink(temporary);
  return 0;
}

}  // namespace

bool NameTaken(const FileOutcome& outcome) {
  return outcome.code != kFileOk && outcome.cause == EEXIST;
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

namespace {

void AppendCauseWords(ReportText& text, int cause) {
  const CauseWords* known = nullptr;
  for (const CauseWords& row : kCauseWords)
    if (row.cause == cause) known = &row;
  if (known != nullptr) {
    AppendPlain(text, known->words);
  } else {
    AppendPlain(text, "system error ");
    AppendPlain(text, TextView(DecimalText(static_cast<std::uint32_t>(cause))));
  }
}

}  // namespace

void AppendFileCause(ReportText& text, int cause) {
  if (RestatesTheCode(cause)) return;
  AppendPlain(text, " (");
  AppendCauseWords(text, cause);
  AppendPlain(text, ")");
}

void AppendFileError(ReportText& text, const FileOutcome& outcome) {
  AppendPlain(text, FileErrorWords(outcome.code));
  AppendFileCause(text, outcome.cause);
}

void AppendFileReason(ReportText& text, const FileOutcome& outcome) {
  if (RestatesTheCode(outcome.cause))
    AppendPlain(text, FileErrorWords(outcome.code));
  else
    AppendCauseWords(text, outcome.cause);
}

MissingDirectory FirstMissingDirectory(std::string_view name) {
  // From the first "/" after a leading one: the root is always there.
  for (std::size_t slash = name.find('/', 1); slash != std::string_view::npos;
       slash = name.find('/', slash + 1)) {
    const std::string_view directory = name.substr(0, slash);
    if (DirectoryExists(directory)) continue;
    PathBuffer path;
    struct stat status;
    const bool other_entry = CopyPath(directory, path) && lstat(path.chars, &status) == 0;
    return MissingDirectory{directory, other_entry};
  }
  return {};
}

bool IsSymbolicLink(std::string_view name) {
  PathBuffer path;
  struct stat status;
  return CopyPath(name, path) && lstat(path.chars, &status) == 0 && S_ISLNK(status.st_mode);
}

FileOutcome OpenFailure(int error, std::string_view name) {
  switch (error) {
    case ENOENT:
      return Outcome(DirectoryExists(DirectoryOfPath(name)) ? kFileNotFound : kPathNotFound, error);
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return Outcome(kPathNotFound, error);
    case EMFILE:
    case ENFILE: return Outcome(kTooManyOpenFiles, error);
    case ENOSPC:
    case EDQUOT: return Outcome(kWriteFault, error);
    default: return Outcome(kAccessDenied, error);  // EACCES, EPERM, EROFS, EISDIR, EEXIST ...
  }
}

std::string_view DirectoryOfPath(std::string_view name) {
  const std::size_t slash = name.rfind('/');
  if (slash == std::string_view::npos) return {};
  return slash == 0 ? name.substr(0, 1) : name.substr(0, slash);
}

std::string_view LeafOfPath(std::string_view name) {
  const std::size_t slash = name.rfind('/');
  return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

bool SameFileUnchanged(const FileIdentity& a, const FileIdentity& b) {
  return a.device == b.device && a.inode == b.inode && a.size == b.size &&
         a.modified_seconds == b.modified_seconds &&
         a.modified_nanoseconds == b.modified_nanoseconds;
}

FileOutcome OpenExistingFile(std::string_view name, FileHandle& file) {
  return OpenPlainFile(name, O_RDWR, true, file);
}

FileOutcome OpenFileForReading(std::string_view name, FileHandle& file) {
  return OpenPlainFile(name, O_RDONLY, false, file);
}

FileOutcome OpenTextForReading(std::string_view name, FileHandle& file) {
  PathBuffer path;
  if (!CopyPath(name, path)) return UnusableName(name);
  const int descriptor = open(path.chars, O_RDONLY | O_NOCTTY | O_CLOEXEC);
  if (descriptor < 0) return OpenFailure(errno, name);
  struct stat status;
  if (fstat(descriptor, &status) == 0 && S_ISDIR(status.st_mode)) {
    close(descriptor);
    return Outcome(kAccessDenied, EISDIR);
  }
  file.descriptor = descriptor;
  return {};
}

FileOutcome CreateNewFile(std::string_view name, FileHandle& file, std::uint32_t permissions) {
  PathBuffer path;
  if (!CopyPath(name, path)) return UnusableName(name);
  const int descriptor =
      open(path.chars, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
           static_cast<mode_t>(permissions & 0666));
  if (descriptor < 0) return OpenFailure(errno, name);
  file.descriptor = descriptor;
  return {};
}

FileOutcome ReadFileStart(FileHandle file, void* buffer, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t count = pread(file.descriptor, static_cast<char*>(buffer) + done, size - done,
                                static_cast<off_t>(done));
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return Outcome(kReadFault, errno);
    if (count == 0) return Outcome(kReadFault, 0);
    done += static_cast<std::size_t>(count);
  }
  return {};
}

FileOutcome WriteFileStart(FileHandle file, const void* buffer, std::size_t size,
                           std::size_t* written) {
  IgnoreFileSizeSignal();
  std::size_t done = 0;
  FileOutcome outcome;
  while (done < size) {
    const ssize_t count = pwrite(file.descriptor, static_cast<const char*>(buffer) + done,
                                 size - done, static_cast<off_t>(done));
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) {
      outcome = count < 0 ? WriteFailure(errno) : Outcome(kWriteFault, 0);
      break;
    }
    done += static_cast<std::size_t>(count);
  }
  if (written != nullptr) *written = done;
  return outcome;
}

FileOutcome WriteFileAt(FileHandle file, std::int64_t offset, const void* buffer,
                        std::size_t size) {
  IgnoreFileSizeSignal();
  const char* next = static_cast<const char*>(buffer);
  while (size > 0) {
    const ssize_t count = pwrite(file.descriptor, next, size, static_cast<off_t>(offset));
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return WriteFailure(errno);
    if (count == 0) return Outcome(kWriteFault, 0);
    next += count;
    offset += count;
    size -= static_cast<std::size_t>(count);
  }
  return {};
}

FileOutcome ReadFileAt(FileHandle file, std::int64_t offset, void* buffer, std::size_t size,
                       std::size_t& count) {
  count = 0;
  for (;;) {
    const ssize_t got = pread(file.descriptor, buffer, size, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return Outcome(kReadFault, errno);
    count = static_cast<std::size_t>(got);
    return {};
  }
}

FileOutcome ReadFileOn(FileHandle file, void* buffer, std::size_t size, std::size_t& count) {
  count = 0;
  for (;;) {
    const ssize_t got = read(file.descriptor, buffer, size);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return Outcome(errno == EISDIR ? kAccessDenied : kReadFault, errno);
    count = static_cast<std::size_t>(got);
    return {};
  }
}

bool NextDataStretch(FileHandle file, std::int64_t offset, std::int64_t limit, std::int64_t& start,
                     std::int64_t& end) {
  if (offset >= limit) return false;
  const off_t data = lseek(file.descriptor, static_cast<off_t>(offset), SEEK_DATA);
  if (data < 0) {
    if (errno == ENXIO) return false;  // only a hole is left
    start = offset;                    // holes cannot be told here: all of it is data
    end = limit;
    return true;
  }
  if (data >= limit) return false;
  off_t hole = lseek(file.descriptor, data, SEEK_HOLE);
  if (hole < 0 || hole > limit) hole = static_cast<off_t>(limit);
  start = data;
  end = hole;
  return true;
}

FileOutcome SetFileLength(FileHandle file, std::int64_t length) {
  IgnoreFileSizeSignal();
  while (ftruncate(file.descriptor, static_cast<off_t>(length)) != 0) {
    if (errno != EINTR) return WriteFailure(errno);
  }
  return {};
}

FileOutcome LockFileForWriting(FileHandle file, double wait_seconds) {
  const double deadline = MonotonicSeconds() + wait_seconds;
  for (;;) {
    if (flock(file.descriptor, LOCK_EX | LOCK_NB) == 0) return {};
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return {};  // no locks here (ENOLCK, EINVAL ...): unlocked
    if (MonotonicSeconds() >= deadline) return Outcome(kAccessDenied, kSavedElsewhere);
    const timespec pause{0, 10 * 1000 * 1000};
    clock_nanosleep(CLOCK_MONOTONIC, 0, &pause, nullptr);
  }
}

FileOutcome SyncFile(FileHandle file) {
  while (fsync(file.descriptor) != 0) {
    if (errno != EINTR) return WriteFailure(errno);
  }
  return {};
}

// The file is open, so this fails only for an error of the device or its driver; the code
// stays that of an open that found the file unusable.
FileOutcome IdentifyFile(FileHandle file, FileIdentity& identity) {
  struct stat status;
  if (fstat(file.descriptor, &status) != 0) return Outcome(kAccessDenied, errno);
  TakeIdentity(status, identity);
  return {};
}

FileOutcome CloseFile(FileHandle& file) {
  const int result = close(file.descriptor);
  file.descriptor = -1;
  if (result == 0 || errno == EINTR) return {};
  return WriteFailure(errno);  // a delayed write error shows here
}

void RemoveFileIfSame(std::string_view name, const FileIdentity& identity) {
  PathBuffer path;
  struct stat named;
  if (CopyPath(name, path) && lstat(path.chars, &named) == 0 && named.st_dev == identity.device &&
      named.st_ino == identity.inode)
    unlink(path.chars);
}

FileOutcome CreateUnnamedFile(std::string_view beside, std::uint32_t permissions, bool anonymous,
                              UnnamedFile& unnamed) {
  unnamed.file.descriptor = -1;
  unnamed.hidden = false;
  unnamed.temporary[0] = '\0';
  const auto mode = static_cast<mode_t>(permissions & 0666);
  const std::string_view directory = DirectoryOfPath(beside);
  PathBuffer path;
  if (directory.empty()) {
    path.chars[0] = '.';
  } else if (!CopyPath(directory, path)) {
    return UnusableName(directory);
  }
  if (anonymous) {
    const int descriptor = open(path.chars, O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
    if (descriptor >= 0) {
      unnamed.file.descriptor = descriptor;
      return {};
    }
    if (!CannotBeAnonymous(errno)) return OpenFailure(errno, beside);
  }
  return CreateHiddenFile(beside, mode, unnamed);
}

FileOutcome NameUnnamedFile(UnnamedFile& unnamed, std::string_view name) {
  PathBuffer path;
  if (!CopyPath(name, path)) return UnusableName(name);
  const int error = unnamed.hidden ? MoveHidden(unnamed.temporary, path.chars)
                                   : LinkAnonymous(unnamed.file.descriptor, path.chars);
  if (error != 0) return OpenFailure(error, name);
  unnamed.hidden = false;
  unnamed.temporary[0] = '\0';
  return {};
}

void CloseUnnamedFile(UnnamedFile& unnamed) {
  if (unnamed.file.descriptor >= 0) close(unnamed.file.descriptor);
  unnamed.file.descriptor = -1;
  if (unnamed.hidden) unlink(unnamed.temporary);
  unnamed.hidden = false;
}

void TakeOwnerOf(FileHandle file, const FileIdentity& other) {
  const int descriptor = file.descriptor;
  if (fchown(descriptor, other.owner, other.group) == 0) return;
  if (fchown(descriptor, static_cast<uid_t>(-1), other.group) == 0) return;
  struct stat status;
  if (fstat(descriptor, &status) == 0 && status.st_gid != other.group)
    fchmod(descriptor, status.st_mode & 07707);
}

HeldSignals HoldAllSignals() {
  HeldSignals held;
  sigset_t all;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &held.before);
  return held;
}

void ReleaseSignals(const HeldSignals& held) {
  sigprocmask(SIG_SETMASK, &held.before, nullptr);
}

double MonotonicSeconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

bool NameOnDisk(std::string_view name, Text<255>& found) {
  found.length = 0;
  if (name.size() > sizeof(found.chars)) return false;
  SetText(found, name);
  PathBuffer path;
  struct stat status;
  if (!CopyPath(name, path) || lstat(path.chars, &status) == 0 || errno != ENOENT) return true;
  const std::string_view leaf = LeafOfPath(name);
  DirectorySearch search;
  if (leaf.empty() || !StartDirectorySearch(search, DirectoryOfPath(name))) return true;
  char best[256] = {};
  std::string_view entry;
  while (NextDirectoryEntry(search, entry)) {
    if (SameNameIgnoringCase(entry, leaf) &&
        (best[0] == '\0' || std::strcmp(search.name, best) < 0))
      std::strcpy(best, search.name);
  }
  EndDirectorySearch(search);
  // A twin has the leaf's length, so the name with it fits where the name did.
  if (best[0] != '\0') std::memcpy(found.chars + (name.size() - leaf.size()), best, leaf.size());
  return true;
}

bool StartDirectorySearch(DirectorySearch& search, std::string_view directory) {
  PathBuffer path;
  if (directory.empty()) {
    path.chars[0] = '.';
  } else if (!CopyPath(directory, path)) {
    return false;
  }
  search.descriptor = open(path.chars, O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
  search.filled = search.next = 0;
  search.name = "";
  return search.descriptor >= 0;
}

bool NextDirectoryEntry(DirectorySearch& search, std::string_view& name) {
  for (;;) {
    if (search.next >= search.filled && !ReadDirectoryBlock(search)) return false;
    const char* record = search.buffer + search.next;
    unsigned short record_length;
    std::memcpy(&record_length, record + offsetof(dirent64, d_reclen), sizeof record_length);
    search.next += record_length;
    const char* entry = record + offsetof(dirent64, d_name);
    if (IsDotOrDotDot(entry)) continue;
    search.name = entry;
    name = std::string_view(entry);
    return true;
  }
}

bool CurrentEntryDate(DirectorySearch& search, Date& date) {
  struct stat status;
  if (fstatat(search.descriptor, search.name, &status, 0) != 0 &&
      fstatat(search.descriptor, search.name, &status, AT_SYMLINK_NOFOLLOW) != 0)
    return false;
  struct tm local;
  if (localtime_r(&status.st_mtime, &local) == nullptr) return false;
  date.year = static_cast<std::uint16_t>(local.tm_year + 1900);
  date.month = static_cast<std::uint16_t>(local.tm_mon + 1);
  date.day = static_cast<std::uint16_t>(local.tm_mday);
  return true;
}

void EndDirectorySearch(DirectorySearch& search) {
  if (search.descriptor >= 0) close(search.descriptor);
  search.descriptor = -1;
}

void RemoveStaleHiddenFiles(std::string_view directory, std::string_view mark) {
  DirectorySearch search;
  if (!StartDirectorySearch(search, directory)) return;
  const time_t now = time(nullptr);
  std::string_view entry;
  while (NextDirectoryEntry(search, entry)) {
    const pid_t owner = TemporaryOwner(entry, mark);
    if (owner <= 0 || owner == getpid() || !ProcessIsGone(owner)) continue;
    struct stat status;
    if (fstatat(search.descriptor, search.name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(status.st_mode) && status.st_mtime <= now - kStaleSeconds)
      unlinkat(search.descriptor, search.name, 0);
  }
  EndDirectorySearch(search);
}
