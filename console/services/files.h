// Plain files: opening, whole-block reads and writes at the start or at an offset, syncing,
// locking and closing, and what tells one file from another.
//
// Every operation takes a name as it is (console/services/paths.h): a symbolic link to a plain
// file is followed (creation never follows one), and letter case is never changed. The outcomes
// are those of console/services/file_errors.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/services/file_errors.h"

struct FileHandle {
  int descriptor = -1;
};

// What tells a file from another and shows whether it was written: the device and inode, and
// the size and modification time. The permission bits, owner and group come along for files made
// beside it.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t modified_seconds = 0;
  std::int64_t modified_nanoseconds = 0;
  std::uint32_t permissions = 0;
  std::uint32_t owner = 0;
  std::uint32_t group = 0;
};

// True when both name the same file with the same size and modification time. Async-signal-safe.
bool SameFileUnchanged(const FileIdentity& a, const FileIdentity& b);

// Opens an existing plain file for reading and writing. Anything that is not a plain file
// (a directory, FIFO or device) is refused with kAccessDenied without being read or written, and
// so is a plain file without any write permission bit: it is read-only for every user, root
// included. identity, when given, receives the opened file's identity from the status the open
// checks, so that the caller need not ask for it again (IdentifyFile). Async-signal-safe.
FileOutcome OpenExistingFile(std::string_view name, FileHandle& file,
                             FileIdentity* identity = nullptr);

// Opens an existing plain file for reading only; other kinds are refused with kAccessDenied.
// identity as for OpenExistingFile. Async-signal-safe.
FileOutcome OpenFileForReading(std::string_view name, FileHandle& file,
                               FileIdentity* identity = nullptr);

// Opens a text to read from start to end: a plain file, or a FIFO or device, whose reads may
// wait for their bytes as any reader's would; a directory is refused with kAccessDenied.
// Async-signal-safe.
FileOutcome OpenTextForReading(std::string_view name, FileHandle& file);

// Creates a new plain file with the permission bits (less the umask), open for reading and
// writing. Never opens what is already there and never goes through a symbolic link: any entry
// under the name, a dangling link included, gives kAccessDenied (NameTaken) and is left as it
// is. No space or no inode left gives kWriteFault. Async-signal-safe.
FileOutcome CreateNewFile(std::string_view name, FileHandle& file,
                          std::uint32_t permissions = 0666);

// Reads exactly size bytes at the start of the file. Async-signal-safe.
FileOutcome ReadFileStart(FileHandle file, void* buffer, std::size_t size);
// Writes size bytes at the start of the file. written, when given, receives how many of the
// first bytes reached the file, also when the write stopped part way. Async-signal-safe.
FileOutcome WriteFileStart(FileHandle file, const void* buffer, std::size_t size,
                           std::size_t* written = nullptr);
// Writes size bytes at the offset, all of them or a failure. Async-signal-safe.
FileOutcome WriteFileAt(FileHandle file, std::int64_t offset, const void* buffer, std::size_t size);
// Reads up to size bytes at the offset; count receives how many came (0 at the end).
// Async-signal-safe.
FileOutcome ReadFileAt(FileHandle file, std::int64_t offset, void* buffer, std::size_t size,
                       std::size_t& count);
// Reads up to size bytes from where the last read ended; count receives how many came (0 at the
// end). For texts, which may be FIFOs: nothing is sought. Async-signal-safe.
FileOutcome ReadNextBytes(FileHandle file, void* buffer, std::size_t size, std::size_t& count);
// The first stretch of data at or after offset that is not a hole: [start, end), end at most
// limit. False when only holes are left before limit. A file system that cannot tell holes
// reports all of [offset, limit) as data. Async-signal-safe.
bool NextDataStretch(FileHandle file, std::int64_t offset, std::int64_t limit, std::int64_t& start,
                     std::int64_t& end);
// Cuts or extends the file to length bytes; an extension is a hole. Async-signal-safe.
FileOutcome SetFileLength(FileHandle file, std::int64_t length);
// Holds the open file against every other copy of the program that writes it, for as long as
// this descriptor stays open: an exclusive lock (flock) on the open file, so that checking what
// it holds, writing and syncing are one step that no other copy can enter. A lock held by
// another copy is waited for up to wait_seconds; then kAccessDenied with kSavedElsewhere. A file
// system that cannot lock gives kFileOk: the file is written unlocked, as it would be anyway.
// Async-signal-safe.
FileOutcome LockFileForWriting(FileHandle file, double wait_seconds);
// Waits until the file's data is on the device; a failure is a write fault. Async-signal-safe.
FileOutcome SyncFile(FileHandle file);
// The identity of the open file. Async-signal-safe.
FileOutcome IdentifyFile(FileHandle file, FileIdentity& identity);
// Closes the file; a delayed write error shows here, as a write fault. Async-signal-safe.
FileOutcome CloseFile(FileHandle& file);
// Removes the entry under the name when it is still the file of the identity (device and
// inode): a file this program created and must take back. Another entry is left alone.
// Async-signal-safe.
void RemoveFileIfSame(std::string_view name, const FileIdentity& identity);

// Gives a file made for another one the other's owner and group, as far as this process may set
// them (root sets both; another user only a group of its own), so that the other file's owner can
// read it. When its group cannot be made the other file's, the group's permission bits are taken
// away, so that the file never opens to more users than the other one does. Async-signal-safe.
void TakeOwnerOf(FileHandle file, const FileIdentity& other);
