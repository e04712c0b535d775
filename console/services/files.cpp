#include "console/services/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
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

int NameErrorCode(std::string_view name) {
  return name.empty() ? kFileNotFound : kPathNotFound;
}

bool DirectoryExists(std::string_view directory) {
  if (directory.empty()) return true;
  PathBuffer path;
  struct stat status;
  return CopyPath(directory, path) && stat(path.chars, &status) == 0 && S_ISDIR(status.st_mode);
}

int WriteErrorCode(int error) {
  return error == EBADF ? kAccessDenied : kWriteFault;
}

void CloseQuietly(int descriptor) {
  const int saved = errno;
  close(descriptor);
  errno = saved;
}

// Opens without blocking (a FIFO must not hang us) and refuses anything but a plain file; with
// writable, also a plain file that no one may write.
int OpenPlainFile(std::string_view name, int flags, bool writable, FileHandle& file) {
  PathBuffer path;
  if (!CopyPath(name, path)) return NameErrorCode(name);
  const int descriptor = open(path.chars, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (descriptor < 0) return FileErrorCode(errno, name);
  struct stat status;
  if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) ||
      (writable && (status.st_mode & 0222) == 0)) {
    CloseQuietly(descriptor);
    return kAccessDenied;
  }
  const int status_flags = fcntl(descriptor, F_GETFL);
  if (status_flags != -1) fcntl(descriptor, F_SETFL, status_flags & ~O_NONBLOCK);
  file.descriptor = descriptor;
  return kFileOk;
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
}

}  // namespace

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

int FileErrorCode(int error, std::string_view name) {
  switch (error) {
    case ENOENT: return DirectoryExists(DirectoryOfPath(name)) ? kFileNotFound : kPathNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return kPathNotFound;
    case EMFILE:
    case ENFILE: return kTooManyOpenFiles;
    case ENOSPC:
    case EDQUOT: return kWriteFault;
    default: return kAccessDenied;  // EACCES, EPERM, EROFS, EISDIR, ETXTBSY, EEXIST and the rest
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

int OpenExistingFile(std::string_view name, FileHandle& file) {
  return OpenPlainFile(name, O_RDWR, true, file);
}

int OpenFileForReading(std::string_view name, FileHandle& file) {
  return OpenPlainFile(name, O_RDONLY, false, file);
}

int CreateNewFile(std::string_view name, FileHandle& file, std::uint32_t permissions) {
  PathBuffer path;
  if (!CopyPath(name, path)) return NameErrorCode(name);
  const int descriptor =
      open(path.chars, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
           static_cast<mode_t>(permissions & 0666));
  if (descriptor < 0) return FileErrorCode(errno, name);
  file.descriptor = descriptor;
  return kFileOk;
}

int ReadFileStart(FileHandle file, void* buffer, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t count = pread(file.descriptor, static_cast<char*>(buffer) + done, size - done,
                                static_cast<off_t>(done));
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return kReadFault;
    done += static_cast<std::size_t>(count);
  }
  return kFileOk;
}

int WriteFileStart(FileHandle file, const void* buffer, std::size_t size, std::size_t* written) {
  IgnoreFileSizeSignal();
  std::size_t done = 0;
  int code = kFileOk;
  while (done < size) {
    const ssize_t count = pwrite(file.descriptor, static_cast<const char*>(buffer) + done,
                                 size - done, static_cast<off_t>(done));
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) {
      code = count < 0 ? WriteErrorCode(errno) : kWriteFault;
      break;
    }
    done += static_cast<std::size_t>(count);
  }
  if (written != nullptr) *written = done;
  return code;
}

int AppendToFile(FileHandle file, const void* buffer, std::size_t size) {
  IgnoreFileSizeSignal();
  const char* next = static_cast<const char*>(buffer);
  while (size > 0) {
    const ssize_t count = write(file.descriptor, next, size);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return count < 0 ? WriteErrorCode(errno) : kWriteFault;
    next += count;
    size -= static_cast<std::size_t>(count);
  }
  return kFileOk;
}

int ReadFileAt(FileHandle file, std::int64_t offset, void* buffer, std::size_t size,
               std::size_t& count) {
  count = 0;
  if (lseek(file.descriptor, static_cast<off_t>(offset), SEEK_SET) < 0) return kReadFault;
  for (;;) {
    const ssize_t got = read(file.descriptor, buffer, size);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return kReadFault;
    count = static_cast<std::size_t>(got);
    return kFileOk;
  }
}

int SetFileLength(FileHandle file, std::int64_t length) {
  IgnoreFileSizeSignal();
  while (ftruncate(file.descriptor, static_cast<off_t>(length)) != 0) {
    if (errno != EINTR) return WriteErrorCode(errno);
  }
  return kFileOk;
}

int SyncFile(FileHandle file) {
  while (fsync(file.descriptor) != 0) {
    if (errno != EINTR) return WriteErrorCode(errno);
  }
  return kFileOk;
}

int IdentifyFile(FileHandle file, FileIdentity& identity) {
  struct stat status;
  if (fstat(file.descriptor, &status) != 0) return kAccessDenied;
  TakeIdentity(status, identity);
  return kFileOk;
}

int CloseFile(FileHandle& file) {
  const int result = close(file.descriptor);
  file.descriptor = -1;
  if (result == 0 || errno == EINTR) return kFileOk;
  return WriteErrorCode(errno);  // a delayed write error shows here
}

void RemoveFileIfSame(std::string_view name, const FileIdentity& identity) {
  PathBuffer path;
  struct stat named;
  if (CopyPath(name, path) && lstat(path.chars, &named) == 0 && named.st_dev == identity.device &&
      named.st_ino == identity.inode)
    unlink(path.chars);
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
