/*
 * Walks a directory in raw getdents64 blocks and matches names without regard to ASCII letter
 * case. StartDirectorySearch opens the directory, NextDirectoryEntry steps through the records in
 * the buffer and refills it when they are used up, and EndDirectorySearch closes the descriptor.
 * The DirectorySearch owned by the caller holds all the state, so separate searches do not disturb
 * one another. NameOnDisk runs such a search itself when the name given has no exact entry.
 */
#include "console/services/directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <ctime>

#include "console/services/paths.h"

namespace {

// Reads the next block of entries into the search's buffer; false at the end of the directory
// or when it cannot be read.
bool ReadDirectoryBlock(DirectorySearch& search) {
  ssize_t count;
  do {
    count = getdents64(search.descriptor, search.buffer, sizeof search.buffer);
  } while (count < 0 && errno == EINTR);
  search.next = 0;
  // An error counts as zero bytes, so old buffer contents are not parsed again.
  search.filled = count > 0 ? static_cast<std::size_t>(count) : 0;
  return count > 0;
}

bool IsDotOrDotDot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

}  // namespace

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

bool NameOnDisk(std::string_view name, Text<255>& found) {
  found.length = 0;
  if (name.size() > sizeof(found.chars)) return false;
  SetText(found, name);
  PathBuffer path;
  struct stat status;
  // Only ENOENT leads to a search. lstat does not follow a final symbolic link, so a dangling link
  // counts as an existing entry.
  if (!CopyPath(name, path) || lstat(path.chars, &status) == 0 || errno != ENOENT) return true;
  const std::string_view leaf = LeafOfPath(name);
  DirectorySearch search;
  if (leaf.empty() || !StartDirectorySearch(search, DirectoryOfPath(name))) return true;
  char best[256] = {};
  std::string_view entry;
  while (NextDirectoryEntry(search, entry)) {
    // Directory order is arbitrary, so the smallest name is kept: for "song.trk", "SONG.trk" beats
    // "Song.trk" because 'O' is 79 and 'o' 111. It is copied because the next block overwrites the
    // buffer.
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
  if (!CopyDirectoryPath(directory, path)) return false;
  search.descriptor = open(path.chars, O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
  // Equal positions make the first NextDirectoryEntry read a block.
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
    // Advances before the dot test, so that continue moves on to the following record.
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
  // Follows a symbolic link to its target's date first; a dangling link falls back to its own. The
  // name is resolved against the open descriptor, so call this before EndDirectorySearch.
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
  // Makes a second call do nothing.
  search.descriptor = -1;
}
