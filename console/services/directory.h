// The directory search, which delivers a directory's entries one at a time, and its letter-case
// rules: the comparison of names that ignores the case of ASCII letters, and the one place where
// a name leads to an entry of another letter case (NameOnDisk).
#pragma once

#include <cstddef>
#include <string_view>

#include "console/backend.h"
#include "console/text.h"

// True when the names are equal but for the letter case of ASCII letters, whatever the locale;
// every other byte must be equal.
bool SameNameIgnoringCase(std::string_view a, std::string_view b);

// The name of the entry to use for a given name: the name itself when there is such an entry
// (or when it cannot be told); otherwise the first entry in byte order of the same directory
// whose name differs only in letter case; otherwise the name. False, with found empty, when the
// name does not fit in found. It is for finding a file when a name is given, never for writing a
// file already opened.
bool NameOnDisk(std::string_view name, Text<255>& found);

// A directory search: every entry of one directory, "." and ".." left out, in the order the
// directory delivers them. The directory is read in blocks of many entries into the buffer
// below, so a search lives on its caller's stack; declare it as `DirectorySearch search;`
// (braces would clear the whole buffer first). The buffer's pages count toward the memory the
// program holds only once a large directory has filled them.
constexpr std::size_t kDirectoryBlockSize = 32 * 1024;

struct DirectorySearch {
  int descriptor = -1;     // the open directory
  std::size_t filled = 0;  // bytes of entries in the buffer
  std::size_t next = 0;    // where the next entry starts in the buffer
  const char* name = "";   // the entry last delivered, NUL-terminated, inside the buffer
  alignas(8) char buffer[kDirectoryBlockSize];
};

// Starts a search of the directory; an empty text is the current directory. False when the
// directory cannot be read.
bool StartDirectorySearch(DirectorySearch& search, std::string_view directory);
// The next entry's name; false when there are no more. The name stays valid until the next call.
bool NextDirectoryEntry(DirectorySearch& search, std::string_view& name);
// The local date of the last modification of the entry last delivered.
bool CurrentEntryDate(DirectorySearch& search, Date& date);
void EndDirectorySearch(DirectorySearch& search);
