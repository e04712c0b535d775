#include "console/services/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <ctime>

#include "console/services/monotonic_clock.h"
#include "console/services/paths.h"

namespace {

FileOutcome Outcome(int code, int cause) {
  return FileOutcome{code, cause};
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

// Opens without blocking (a FIFO must not hang us) and refuses anything but a plain file; with
// writable, also a plain file that no one may write. identity, when given, receives the status
// the check read.
FileOutcome OpenPlainFile(std::string_view name, int flags, bool writable, FileHandle& file,
                          FileIdentity* identity) {
  PathBuffer path;
  if (!CopyPath(name, path)) return UnusableNameFailure(name);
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
  if (identity != nullptr) TakeIdentity(status, *identity);
  file.descriptor = descriptor;
  return {};
}

// A write beyond the file size limit must come back as a short write (code kWriteFault), not
// end the program through the signal the system sends by default. Set before every write, as
// writes are rare and nothing else may have put the default back since.
void IgnoreFileSizeSignal() {
  std::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace

bool SameFileUnchanged(const FileIdentity& a, const FileIdentity& b) {
  return a.device == b.device && a.inode == b.inode && a.size == b.size &&
         a.modified_seconds == b.modified_seconds &&
         a.modified_nanoseconds == b.modified_nanoseconds;
}

FileOutcome OpenExistingFile(std::string_view name, FileHandle& file, FileIdentity* identity) {
  return OpenPlainFile(name, O_RDWR, true, file, identity);
}

FileOutcome OpenFileForReading(std::string_view name, FileHandle& file, FileIdentity* identity) {
  return OpenPlainFile(name, O_RDONLY, false, file, identity);
}

FileOutcome OpenTextForReading(std::string_view name, FileHandle& file) {
  PathBuffer path;
  if (!CopyPath(name, path)) return UnusableNameFailure(name);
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
  if (!CopyPath(name, path)) return UnusableNameFailure(name);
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

FileOutcome ReadNextBytes(FileHandle file, void* buffer, std::size_t size, std::size_t& count) {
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

void TakeOwnerOf(FileHandle file, const FileIdentity& other) {
  const int descriptor = file.descriptor;
  if (fchown(descriptor, other.owner, other.group) == 0) return;
  if (fchown(descriptor, static_cast<uid_t>(-1), other.group) == 0) return;
  struct stat status;
  if (fstat(descriptor, &status) == 0 && status.st_gid != other.group)
    fchmod(descriptor, status.st_mode & 07707);
}
