#include "console/services/unnamed_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "console/services/directory.h"
#include "console/services/paths.h"
#include "console/text.h"

namespace {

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
  return static_cast<pid_t>(NumberFromText(process));
}

bool ProcessIsGone(pid_t process) {
  return kill(process, 0) != 0 && errno == ESRCH;
}

FileOutcome CreateHiddenFile(std::string_view beside, mode_t mode, UnnamedFile& unnamed) {
  for (unsigned attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
    if (!FormTemporaryName(beside, attempt, unnamed.temporary, sizeof unnamed.temporary))
      return FileOutcome{kPathNotFound, ENAMETOOLONG};
    const int descriptor = open(
        unnamed.temporary, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, mode);
    if (descriptor >= 0) {
      unnamed.file.descriptor = descriptor;
      unnamed.hidden = true;
      return {};
    }
    if (errno != EEXIST) return OpenFailure(errno, beside);
  }
  return FileOutcome{kAccessDenied, EEXIST};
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

FileOutcome CreateUnnamedFile(std::string_view beside, std::uint32_t permissions, bool anonymous,
                              UnnamedFile& unnamed) {
  unnamed.file.descriptor = -1;
  unnamed.hidden = false;
  unnamed.temporary[0] = '\0';
  const auto mode = static_cast<mode_t>(permissions & 0666);
  const std::string_view directory = DirectoryOfPath(beside);
  PathBuffer path;
  if (!CopyDirectoryPath(directory, path)) return UnusableNameFailure(directory);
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
  if (!CopyPath(name, path)) return UnusableNameFailure(name);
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
