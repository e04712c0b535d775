// Path names: "/" separates directories, and a name is taken as it is, its letter case never
// changed. The directory part and the leaf of a name, the copy of a name that a system call
// takes, and which directory of a name is missing.
#pragma once

#include <string_view>

// A NUL-terminated copy of a name, for the system calls: 4 KiB, on the caller's stack.
struct PathBuffer {
  char chars[4096] = {};
};

// Copies the name into path; false, with path unchanged, for a name that cannot be handed to the
// system: empty, of 4096 bytes or more, or with a zero byte in it. Async-signal-safe.
bool CopyPath(std::string_view name, PathBuffer& path);

// The name without its last "/" and what follows it; "/" for a name right under the root, ""
// for a name without a "/". Async-signal-safe.
std::string_view DirectoryOfPath(std::string_view name);
// As CopyPath, for a directory as DirectoryOfPath gives it: the empty text is ".", the current
// directory. Async-signal-safe.
bool CopyDirectoryPath(std::string_view directory, PathBuffer& path);
// What follows the last "/" of the name; the whole name when it has none. Async-signal-safe.
std::string_view LeafOfPath(std::string_view name);

// True when the directory is there as a directory (a symbolic link to one counts); an empty text
// is the current directory, which always counts. Async-signal-safe.
bool DirectoryExists(std::string_view directory);

// The first directory of the name's directory part, from the left, that is not there as a
// directory: "nodir" of "nodir/sub/FOO.!01"; an empty path when all of them are. other_entry
// says that something else has that name (a plain file, a dangling link).
struct MissingDirectory {
  std::string_view path;
  bool other_entry = false;
};
MissingDirectory FirstMissingDirectory(std::string_view name);

// True when the name itself is a symbolic link, wherever it leads.
bool IsSymbolicLink(std::string_view name);
