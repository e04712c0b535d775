// The file service: whole-block access to the start of plain files, with the error codes of a
// DOS-like file service, and a directory search that delivers one entry at a time.
//
// Every operation on a name looks for the entry as named first; when there is none but the
// directory holds one that differs only in letter case, that entry is used (the first in byte
// order among several), because track families often come from file systems that ignore case.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/backend.h"

constexpr int kFileOk = 0;
constexpr int kFileNotFound = 2;
constexpr int kPathNotFound = 3;
constexpr int kTooManyOpenFiles = 4;
constexpr int kAccessDenied = 5;
constexpr int kReadFault = 100;   // a read gave fewer bytes than asked
constexpr int kWriteFault = 101;  // a write stored fewer bytes than asked

struct FileHandle {
  int descriptor = -1;
};

// Opens an existing plain file for reading and writing. Anything that is not a plain file
// (a directory, FIFO or device) is refused with kAccessDenied without being read or written.
int OpenExistingFile(std::string_view name, FileHandle& file);

// Creates a plain file, or cuts an existing one to length 0, open for reading and writing.
int CreateFile(std::string_view name, FileHandle& file);

// Reads or writes exactly size bytes at the start of the file.
int ReadFileStart(FileHandle file, void* buffer, std::size_t size);
int WriteFileStart(FileHandle file, const void* buffer, std::size_t size);

int CloseFile(FileHandle& file);

// Names. "/" separates directories; the letter case of ASCII letters is ignored when comparing,
// whatever the locale, and every other byte must be equal.
std::string_view DirectoryOfPath(std::string_view name);  // without its last "/"; "" for none
std::string_view LeafOfPath(std::string_view name);       // after the last "/"
bool SameNameIgnoringCase(std::string_view a, std::string_view b);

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
