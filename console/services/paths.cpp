/*
 * Cuts names into views of the caller's text without allocating, and copies one into a PathBuffer
 * only where a system call needs a terminated string. A returned view lasts no longer than the
 * text it was cut from.
 */
#include "console/services/paths.h"

#include <sys/stat.h>

#include <cstring>

bool CopyPath(std::string_view name, PathBuffer& path) {
  // At most 4095 bytes pass, which leaves room for the terminating zero.
  if (name.empty() || name.size() >= sizeof(path.chars)) return false;
  // A system call would stop at an inner zero and act on a shorter name.
  if (name.find('\0') != std::string_view::npos) return false;
  std::memcpy(path.chars, name.data(), name.size());
  path.chars[name.size()] = '\0';
  return true;
}

bool CopyDirectoryPath(std::string_view directory, PathBuffer& path) {
  if (!directory.empty()) return CopyPath(directory, path);
  path.chars[0] = '.';
  path.chars[1] = '\0';
  return true;
}

std::string_view DirectoryOfPath(std::string_view name) {
  const std::size_t slash = name.rfind('/');
  if (slash == std::string_view::npos) return {};
  // "/a" keeps its slash, since an empty result would mean the current directory.
  return slash == 0 ? name.substr(0, 1) : name.substr(0, slash);
}

std::string_view LeafOfPath(std::string_view name) {
  const std::size_t slash = name.rfind('/');
  return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

bool DirectoryExists(std::string_view directory) {
  if (directory.empty()) return true;
  PathBuffer path;
  struct stat status;
  return CopyPath(directory, path) && stat(path.chars, &status) == 0 && S_ISDIR(status.st_mode);
}

MissingDirectory FirstMissingDirectory(std::string_view name) {
  // From the first "/" after a leading one: the root is always there.
  for (std::size_t slash = name.find('/', 1); slash != std::string_view::npos;
       slash = name.find('/', slash + 1)) {
    // For "a/b/c" this tries "a", then "a/b", never the leaf.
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
