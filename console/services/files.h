// The file service: whole-block access to the start of plain files, with the error codes of a
// DOS-like file service, and a directory search that delivers one entry at a time.
//
// Every operation takes a name as it is: "/" separates directories, a symbolic link to a plain
// file is followed (creation never follows one), and letter case is never changed.
// NameOnDisk is the one place where a name leads to an entry of another letter case; it is for
// finding a file when a name is given, never for writing a file already opened.
//
// Every procedure from OpenExistingFile to MonotonicSeconds makes system calls only (open,
// openat, read, write, pread, pwrite, lseek, fstat, lstat, fcntl, fchown, fchmod, flock, fsync,
// ftruncate, linkat, renameat2, link, close, unlink, getpid, sigprocmask, clock_gettime,
// clock_nanosleep, signal), with no allocation, stdio or locale, so the rescue of unsaved edits
// may call them from a signal handler. A name is copied onto the stack for the call, at most 4 KiB.
#pragma once

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/backend.h"
#include "console/services/report.h"
#include "console/text.h"

constexpr int kFileOk = 0;
constexpr int kFileNotFound = 2;
constexpr int kPathNotFound = 3;
constexpr int kTooManyOpenFiles = 4;
constexpr int kAccessDenied = 5;
constexpr int kReadFault = 100;   // a read gave fewer bytes than asked
constexpr int kWriteFault = 101;  // a write stored fewer bytes than asked; a full disk

// Refusals of the file service's own, where no system call failed; they stand in
// FileOutcome::cause where an errno would.
constexpr int kNotPlainFile = -1;    // a FIFO, device or socket, which is never read or written
constexpr int kNoWriteBits = -2;     // a plain file without any write permission bit
constexpr int kSavedElsewhere = -3;  // another copy of the program holds the file to write it

// How a file step went: code is kFileOk or the code of the failure (the exit status it ends
// the program with), and cause what lay behind it: the errno of the system call that failed,
// one of the refusals above, or 0 when nothing did (a short read or write of a working file).
struct FileOutcome {
  int code = kFileOk;
  int cause = 0;
};

// True when the step failed only because an entry already has the name: the one failure a
// creation may meet and try another name after.
bool NameTaken(const FileOutcome& outcome);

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

// True when both name the same file with the same size and modification time.
bool SameFileUnchanged(const FileIdentity& a, const FileIdentity& b);

// Opens an existing plain file for reading and writing. Anything that is not a plain file
// (a directory, FIFO or device) is refused with kAccessDenied without being read or written, and
// so is a plain file without any write permission bit: it is read-only for every user, root
// included.
FileOutcome OpenExistingFile(std::string_view name, FileHandle& file);

// Opens an existing plain file for reading only; other kinds are refused with kAccessDenied.
FileOutcome OpenFileForReading(std::string_view name, FileHandle& file);

// Opens a text to read from start to end: a plain file, or a FIFO or device, whose reads may
// wait for their bytes as any reader's would; a directory is refused with kAccessDenied.
FileOutcome OpenTextForReading(std::string_view name, FileHandle& file);

// Creates a new plain file with the permission bits (less the umask), open for reading and
// writing. Never opens what is already there and never goes through a symbolic link: any entry
// under the name, a dangling link included, gives kAccessDenied (NameTaken) and is left as it
// is. No space or no inode left gives kWriteFault.
FileOutcome CreateNewFile(std::string_view name, FileHandle& file,
                          std::uint32_t permissions = 0666);

// The words for a code in messages: "file not found", "access denied", "short read" ...
const char* FileErrorWords(int code);
// Appends the system's reason for a cause in parentheses, " (is a directory)", or nothing when
// there is none or it would only say again what the code says (a missing file).
void AppendFileCause(ReportText& text, int cause);
// The code's words followed by the cause's: "access denied (is a directory)".
void AppendFileError(ReportText& text, const FileOutcome& outcome);
// The cause's words alone, "is a directory", or the code's where the cause would only say them
// again: the reason on the line after a fatal error report, whose code says the rest.
void AppendFileReason(ReportText& text, const FileOutcome& outcome);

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

// The outcome of a failed open or create from its errno: ENOENT is kFileNotFound when the
// directory exists and kPathNotFound when it does not; no space or inode left is kWriteFault;
// every other refusal is kAccessDenied. The errno is kept as the cause.
FileOutcome OpenFailure(int error, std::string_view name);

// Reads exactly size bytes at the start of the file.
FileOutcome ReadFileStart(FileHandle file, void* buffer, std::size_t size);
// Writes size bytes at the start of the file. written, when given, receives how many of the
// first bytes reached the file, also when the write stopped part way.
FileOutcome WriteFileStart(FileHandle file, const void* buffer, std::size_t size,
                           std::size_t* written = nullptr);
// Writes size bytes at the offset, all of them or a failure.
FileOutcome WriteFileAt(FileHandle file, std::int64_t offset, const void* buffer, std::size_t size);
// Reads up to size bytes at the offset; count receives how many came (0 at the end).
FileOutcome ReadFileAt(FileHandle file, std::int64_t offset, void* buffer, std::size_t size,
                       std::size_t& count);
// Reads up to size bytes where the last read ended; count receives how many came (0 at the
// end). For texts, which may be FIFOs: nothing is sought.
FileOutcome ReadFileOn(FileHandle file, void* buffer, std::size_t size, std::size_t& count);
// The first stretch of data at or after offset that is not a hole: [start, end), end at most
// limit. False when only holes are left before limit. A file system that cannot tell holes
// reports all of [offset, limit) as data.
bool NextDataStretch(FileHandle file, std::int64_t offset, std::int64_t limit, std::int64_t& start,
                     std::int64_t& end);
// Cuts or extends the file to length bytes; an extension is a hole.
FileOutcome SetFileLength(FileHandle file, std::int64_t length);
// Holds the open file against every other copy of the program that writes it, for as long as
// this descriptor stays open: an exclusive lock (flock) on the open file, so that checking what
// it holds, writing and syncing are one step that no other copy can enter. A lock held by
// another copy is waited for up to wait_seconds; then kAccessDenied with kSavedElsewhere. A file
// system that cannot lock gives kFileOk: the file is written unlocked, as it would be anyway.
FileOutcome LockFileForWriting(FileHandle file, double wait_seconds);
// Waits until the file's data is on the device; a failure is a write fault.
FileOutcome SyncFile(FileHandle file);
FileOutcome IdentifyFile(FileHandle file, FileIdentity& identity);
FileOutcome CloseFile(FileHandle& file);
// Removes the entry under the name when it is still the file of the identity (device and
// inode): a file this program created and must take back. Another entry is left alone.
void RemoveFileIfSame(std::string_view name, const FileIdentity& identity);

// A file that is written whole before anyone sees it: created in a directory under no name
// (O_TMPFILE) or, where the file system cannot do that, under a hidden temporary name of its
// own (".NAME.PID.part", NAME the leaf of the name it was made beside); NameUnnamedFile then
// gives it its name at once. Killed before that, it leaves nothing behind, or only the hidden
// temporary.
struct UnnamedFile {
  FileHandle file;
  bool hidden = false;        // under the temporary name below, not under none
  char temporary[4096] = {};  // the hidden temporary name, NUL-terminated
};

// Creates an unnamed file in the directory of the name beside. With anonymous false the hidden
// temporary name is used even where the file system could do without one.
FileOutcome CreateUnnamedFile(std::string_view beside, std::uint32_t permissions, bool anonymous,
                              UnnamedFile& unnamed);
// Gives the file the name, never over an existing entry (NameTaken then, and the file stays
// unnamed for another try). A file without a name that cannot be given one here (no /proc and
// no right to link by descriptor) fails with kAccessDenied and the errno.
FileOutcome NameUnnamedFile(UnnamedFile& unnamed, std::string_view name);
// Closes the file; one still unnamed is gone with it, and so is its hidden temporary name.
void CloseUnnamedFile(UnnamedFile& unnamed);
// Gives a file made for another one the other's owner and group, as far as this process may set
// them (root sets both; another user only a group of its own), so that the other file's owner can
// read it. When its group cannot be made the other file's, the group's permission bits are taken
// away, so that the file never opens to more users than the other one does.
void TakeOwnerOf(FileHandle file, const FileIdentity& other);

// Every signal that can be held waits while a file that must be whole is written, and comes
// once the mask before it is put back.
struct HeldSignals {
  sigset_t before;
};
HeldSignals HoldAllSignals();
void ReleaseSignals(const HeldSignals& held);

// Seconds on a clock that never jumps, for a bound on how long a step may take.
double MonotonicSeconds();

// The name of the entry to use for a given name: the name itself when there is such an entry
// (or when it cannot be told); otherwise the first entry in byte order of the same directory
// whose name differs only in letter case; otherwise the name. False, with found empty, when the
// name does not fit in found.
bool NameOnDisk(std::string_view name, Text<255>& found);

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

// Removes from the directory (an empty text is the current one) the hidden temporaries that
// UnnamedFile left when its process was killed before naming the file: plain files named
// ".NAME.PID.part" or ".NAME.PID-N.part", NAME holding mark, whose process is gone and which have
// not changed for a minute (a process of another machine or container, whose id means nothing
// here, is long done with them by then). Every other entry is left as it is.
void RemoveStaleHiddenFiles(std::string_view directory, std::string_view mark);
