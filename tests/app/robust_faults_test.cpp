// The fault matrix: every way a file step can fail, one row each, with the exit status, the
// bytes left on disk and the notes printed at the end (a rescue file written). Each row runs the
// whole program against the in-memory console in a forked child, so a row can change user or
// resource limits, and a hang fails the row instead of blocking the suite. Rows that need an
// ordinary user drop to nobody in the child, and rows on a tiny file system mount one in a mount
// namespace of the test's own; both need root (as CI runs them), as do the rows about root
// itself. Where a row cannot run it is skipped, and the test reports itself skipped with every
// such row and why, once the other rows have passed.
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#if __has_include(<pty.h>)
#include <pty.h>
#endif

#include "app/driver.h"
#include "console/keys.h"
#include "console/services/command_line.h"
#include "console/services/report.h"
#include "tests/support/harness.h"
#include "tests/support/keys.h"
#include "track/storage.h"

namespace {

constexpr int kNobody = 65534;
// Long enough for a slow sanitizer build; a run that needs longer has hung.
constexpr double kRowTimeoutSeconds = 10.0;
// What "promptly" means for a name that is refused without any transfer.
constexpr double kPromptSeconds = 2.0;

// A file as a row expects to find it afterwards: absent, or these bytes.
struct ExpectedFile {
  std::string path;
  std::optional<std::string> bytes;
};

// State a row's preparation leaves for its own checks.
struct RowState {
  int fifo = -1;     // the parent's end of a FIFO, holding the bytes put into it
  std::string skip;  // why the row cannot run here, when it cannot
};

struct FaultRow {
  const char* fault = "";
  std::function<void(RowState&)> prepare = {};  // in the parent, in the scratch dir
  std::string argument = {};
  std::vector<int> keys = {};
  // Done in the child just before key number act_at is read (0 is the first key).
  int act_at = -1;
  std::function<void()> act = {};
  bool as_nobody = false;
  bool as_root = false;  // what root meets (it opens a read-only file): only run as root
  bool view = false;     // view mode (--view)
  rlim_t file_size_limit = RLIM_INFINITY;
  bool no_free_descriptors = false;  // RLIMIT_NOFILE at the lowest free descriptor, at start
  double max_seconds = kRowTimeoutSeconds;
  int status = 0;
  // The line "Runtime error NNN at PLACE." that reports the end, exactly; empty when there is
  // none (a normal end, or one told by a note alone).
  std::string report = {};
  // The line after the report, which says why, exactly.
  std::string reason = {};
  std::vector<ExpectedFile> files = {};
  // The notes printed after the end, exactly.
  std::string notes = {};
  // Further checks after the run; returns what is wrong, or an empty text.
  std::function<std::string(RowState&)> check = {};
};

struct ChildEnd {
  bool exited = false;
  int status = -1;  // the exit status, or the signal that ended the child
  bool timed_out = false;
  double seconds = 0;
  std::string message;  // what the program reported as its end
  std::string reason;   // the line after it
  std::string notes;    // the exit notes, such as a rescue file written
};

// The lowest descriptor number not in use: with RLIMIT_NOFILE there, every open fails.
int LowestFreeDescriptor() {
  const int probe = dup(0);
  close(probe);
  return probe;
}

void SetLimit(int resource, rlim_t value) {
  const rlimit limit{value, value};
  setrlimit(resource, &limit);
}

void BecomeNobody() {
  if (setgroups(0, nullptr) != 0 || setresgid(kNobody, kNobody, kNobody) != 0 ||
      setresuid(kNobody, kNobody, kNobody) != 0)
    _exit(240);
}

// The child: the program with the row's faults, ending with the program's status. The message
// of its end goes back through the pipe.
[[noreturn]] void RunRowInChild(const FaultRow& row, int report) {
  if (row.as_nobody) BecomeNobody();
  ViewOnly = row.view;
  if (row.file_size_limit != RLIM_INFINITY) SetLimit(RLIMIT_FSIZE, row.file_size_limit);
  StartMemoryConsole();
  if (row.act) {
    SetBeforeKeyHook([&row](int keys_read) {
      if (keys_read == row.act_at) row.act();
    });
  }
  QueueKeys(row.keys);
  SetCommandLine(row.argument.empty() ? 0 : 1, row.argument);
  if (row.no_free_descriptors) SetLimit(RLIMIT_NOFILE, LowestFreeDescriptor());
  ProgramEnded ended{250, "RunProgram returned", false};
  try {
    RunProgram();
  } catch (const ProgramEnded& end) {
    ended = end;
  }
  if (ended.script_exhausted) ended = ProgramEnded{251, "read more keys than the row holds"};
  // The message, a zero byte, the reason, a zero byte, the notes.
  const std::string report_text =
      ended.message + '\0' + ended.reason + '\0' + std::string(ExitNotes());
  const ssize_t ignored = write(report, report_text.data(), report_text.size());
  (void)ignored;
  _exit(ended.status & 255);
}

ChildEnd RunRow(const FaultRow& row) {
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return {};
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    close(pipe_ends[0]);
    RunRowInChild(row, pipe_ends[1]);
  }
  close(pipe_ends[1]);
  ChildEnd end;
  auto elapsed = [&start] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  // Read the report until the child closes the pipe, then reap it; past the timeout it is
  // killed (only this child, by its id).
  char chunk[512];
  for (;;) {
    const double left = kRowTimeoutSeconds - elapsed();
    if (left <= 0) {
      end.timed_out = true;
      break;
    }
    pollfd ready{pipe_ends[0], POLLIN, 0};
    if (poll(&ready, 1, static_cast<int>(left * 1000) + 1) <= 0) continue;
    const ssize_t count = read(pipe_ends[0], chunk, sizeof chunk);
    if (count <= 0) break;
    end.message.append(chunk, static_cast<std::size_t>(count));
  }
  close(pipe_ends[0]);
  int wait_status = 0;
  while (!end.timed_out && waitpid(child, &wait_status, WNOHANG) == 0) {
    if (elapsed() > kRowTimeoutSeconds) end.timed_out = true;
    usleep(1000);
  }
  if (end.timed_out) {
    kill(child, SIGKILL);
    waitpid(child, &wait_status, 0);
  }
  end.seconds = elapsed();
  if (const std::size_t zero = end.message.find('\0'); zero != std::string::npos) {
    end.reason = end.message.substr(zero + 1);
    end.message.resize(zero);
  }
  if (const std::size_t zero = end.reason.find('\0'); zero != std::string::npos) {
    end.notes = end.reason.substr(zero + 1);
    end.reason.resize(zero);
  }
  end.exited = WIFEXITED(wait_status);
  end.status = end.exited ? WEXITSTATUS(wait_status) : WTERMSIG(wait_status);
  return end;
}

// A table with text in some fields and bytes after the first zero of others, which a load and
// save must carry through.
std::string SampleImage() {
  std::string image = NewTrackImage();
  PutField(image, 2, 1, std::string("AB\0CD", 5));
  PutField(image, 3, 2, "Reply\rwith a line break");
  PutMH(image, 4, 42);
  PutMH(image, 5, 255);
  return image;
}

// The sample after Enter, "Hi", F10 on cell 1 of row 1.
std::string SampleEdited() {
  std::string image = SampleImage();
  PutField(image, 1, 1, "Hi");
  return image;
}

const std::vector<int> kEditHi = EditKeys(Typed("Hi"));
constexpr int kSaveAt = 5;  // the key after the five codes of kEditHi: the S
const std::vector<int> kEditHiAndSave = Script({kEditHi, {'S'}});

void WriteOwnedByNobody(const std::string& path, const std::string& bytes, mode_t mode) {
  WriteFileBytes(path, bytes);
  chmod(path.c_str(), mode);
  if (chown(path.c_str(), kNobody, kNobody) != 0) ADD_FAILURE() << "chown " << path;
}

bool IsEmptyDirectory(const std::string& path) {
  struct stat status;
  if (lstat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return false;
  return rmdir(path.c_str()) == 0 && mkdir(path.c_str(), 0755) == 0;  // only an empty one goes
}

std::string ExpectEmptyDirectory(RowState&) {
  return IsEmptyDirectory("FOO.!01") ? "" : "FOO.!01 is no longer an empty directory";
}

std::string ExpectNothingCreated(RowState&) {
  for (const auto& entry : std::filesystem::directory_iterator("."))
    return entry.path().filename().string() + " was created";
  return "";
}

// FOO.!01 with the sample, and the first count rescue names of it (FOO~.!01, FOO~.!01.1, ...)
// taken by files that hold "taken".
void TakeRescueNames(const std::string& sample, int count) {
  WriteFileBytes("FOO.!01", sample);
  for (int number = 0; number < count; ++number)
    WriteFileBytes(number == 0 ? "FOO~.!01" : "FOO~.!01." + std::to_string(number), "taken");
}

// The rescue FOO~.!01 has this owner and group, and no permission bit outside the mask.
std::string ExpectRescueOwnedAs(uid_t owner, gid_t group, mode_t mask) {
  struct stat status;
  if (stat("FOO~.!01", &status) != 0) return "no FOO~.!01";
  std::ostringstream found;
  if (status.st_uid != owner || status.st_gid != group)
    found << "FOO~.!01 is owned by " << status.st_uid << ":" << status.st_gid << " ";
  if ((status.st_mode & 07777 & ~mask) != 0)
    found << "FOO~.!01 has mode " << std::oct << (status.st_mode & 07777);
  return found.str();
}

// The rescue of BASE.EXT is BASE~.EXT.
std::string RescueNote(const std::string& name) {
  const std::string rescue = name.substr(0, name.find('.')) + "~" + name.substr(name.find('.'));
  return "quorvax: unsaved edits of " + name + " written to " + rescue + "\n";
}

// The reason for a file that could be shown but not written.
std::string NotWritableReason(const std::string& name) {
  return "quorvax: " + name + ": not writable; quorvax -R " + name + " shows it read-only";
}

// The reason for a file made read-only before S: root passes open() and meets the missing write
// bits; any other user's open() is refused.
std::string ReadOnlyAtSaveReason(const std::string& name) {
  return "quorvax: " + name + (geteuid() == 0 ? ": read-only file" : ": permission denied");
}

// The reason for a file deleted before S.
std::string GoneReason(const std::string& name) {
  return "quorvax: " + name + ": no longer there; a save never creates it";
}

// The reason for a file that another program wrote or replaced before S.
std::string ChangedOnDiskReason(const std::string& name) {
  return "quorvax: " + name + ": changed on disk since it was loaded or saved; not written over";
}

// The note of a rescue that holds the table alone, without the file's bytes after it.
std::string TableAloneNote(const std::string& name) {
  std::string note = RescueNote(name);
  note.insert(note.size() - 1, " (the table alone: the file's bytes after it could not be copied)");
  return note;
}

std::string LostNote(const std::string& name) {
  return "quorvax: unsaved edits of " + name +
         " are lost: no rescue file could be written beside it\n";
}

// The tiny file systems are mounted on "small" in a mount namespace of the test process's own,
// so that nothing of them outlives the test.
constexpr const char* kSmall = "small";

// Empty when the test process has a mount namespace of its own, else why it cannot have one.
const std::string& OwnMountNamespace() {
  static const std::string why = [] {
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr))
      return std::string("no mount namespace of its own: ") + std::strerror(errno);
    return std::string();
  }();
  return why;
}

// Mounts a tmpfs with the options on "small"; when that is not permitted, the row is skipped
// with the reason (and must then not touch "small").
void MountSmall(RowState& state, const std::string& options) {
  mkdir(kSmall, 0777);
  if (!OwnMountNamespace().empty()) {
    state.skip = OwnMountNamespace();
  } else if (mount("tmpfs", kSmall, "tmpfs", 0, options.c_str()) != 0) {
    state.skip = "cannot mount a tmpfs (" + options + "): " + std::strerror(errno);
  }
}

void UnmountSmall() {
  umount2(kSmall, MNT_DETACH);
}

// True when the tiny file system holds its filler and nothing else.
std::string ExpectOnlyTheFiller(RowState&) {
  for (const auto& entry : std::filesystem::directory_iterator(kSmall))
    if (entry.path().filename() != "filler") return entry.path().string() + " was left behind";
  return "";
}

// Fills the tiny file system with one file until no byte more fits; never more than 1 MiB, in
// case it is not the tiny one.
void FillUp(const std::string& path) {
  const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const std::string block(4096, 'f');
  for (int blocks = 0; blocks < 256 && write(file, block.data(), block.size()) > 0; ++blocks) {
  }
  close(file);
}

// FOO.!01: the sample, then 64 MiB and one byte of data.
void WriteSampleAndMoreThan64MiB(RowState&) {
  WriteFileBytes("FOO.!01", SampleImage());
  const int file = open("FOO.!01", O_WRONLY | O_APPEND);
  const std::string block(1 << 20, 'd');
  for (int i = 0; i < 64; ++i)
    if (write(file, block.data(), block.size()) != static_cast<ssize_t>(block.size()))
      ADD_FAILURE() << "could not write the tail";
  if (write(file, "d", 1) != 1) ADD_FAILURE() << "could not write the tail";
  close(file);
}

// FOO.!01: the sample, then 33 MiB of data, a hole of 1 MiB less 976 bytes, 33 MiB of data.
void WriteSampleAndTwoStretchesOf33MiB(RowState&) {
  WriteFileBytes("FOO.!01", SampleImage());
  const int file = open("FOO.!01", O_WRONLY);
  const std::string block(1 << 20, 'd');
  for (const off_t start : {off_t{976}, off_t{34} << 20})
    for (off_t mib = 0; mib < 33; ++mib)
      if (pwrite(file, block.data(), block.size(), start + (mib << 20)) !=
          static_cast<ssize_t>(block.size()))
        ADD_FAILURE() << "could not write the tail";
  close(file);
}

// A file with more after its table than a rescue copies (64 MiB in all), as prepare writes it,
// made read-only before S: the rescue holds the table alone, and is written at once.
FaultRow TableAloneAtOnceRow(const char* fault, std::function<void(RowState&)> prepare) {
  return {.fault = fault,
          .prepare = std::move(prepare),
          .argument = "FOO",
          .keys = kEditHiAndSave,
          .act_at = kSaveAt,
          .act = [] { chmod("FOO.!01", 0444); },
          .max_seconds = kPromptSeconds,
          .status = 5,
          .report = "Runtime error 005 at open FOO.!01.",
          .reason = ReadOnlyAtSaveReason("FOO.!01"),
          .files = {{"FOO~.!01", SampleEdited()}},
          .notes = TableAloneNote("FOO.!01")};
}

std::vector<FaultRow> FaultRows() {
  const std::string sample = SampleImage();
  const std::string long_file = SampleImage() + TailBytes(100000 - 976);
  const std::string fifo_bytes = "pending";
  return {
      {.fault = "a name in a missing directory",
       .argument = "nodir/FOO",
       .status = 3,
       .report = "Runtime error 003 at create nodir/FOO.!01.",
       .reason = "quorvax: nodir/FOO.!01: there is no directory nodir",
       .files = {{"nodir", std::nullopt}}},
      {.fault = "a name below a plain file",
       .prepare = [](RowState&) { WriteFileBytes("plain", "x"); },
       .argument = "plain/FOO",
       .status = 3,
       .report = "Runtime error 003 at create plain/FOO.!01.",
       .reason = "quorvax: plain/FOO.!01: plain is not a directory",
       .files = {{"plain", "x"}}},
      {.fault = "a read-only file, as an ordinary user",
       .prepare = [sample](RowState&) { WriteOwnedByNobody("FOO.!01", sample, 0444); },
       .argument = "FOO",
       .as_nobody = true,
       .status = 5,
       .report = "Runtime error 005 at open FOO.!01.",
       .reason = NotWritableReason("FOO.!01"),
       .files = {{"FOO.!01", sample}}},
      // View mode reads what it may read, and creates and writes nothing, whatever the name.
      {.fault = "another user's file, in view mode: edited, S and F10",
       .prepare = [sample](RowState&) { WriteFileBytes("FOO.!01", sample); },
       .argument = "FOO",
       .keys = Script({kEditHi, {'S'}, kF10}),
       .as_nobody = true,
       .view = true,
       .status = 0,
       .files = {{"FOO.!01", sample}, {"FOO~.!01", std::nullopt}}},
      {.fault = "a read-only file of the user's own, in view mode: edited, S and F10",
       .prepare = [sample](RowState&) { WriteOwnedByNobody("FOO.!01", sample, 0444); },
       .argument = "FOO",
       .keys = Script({kEditHi, {'s'}, kF10}),
       .as_nobody = true,
       .view = true,
       .status = 0,
       .files = {{"FOO.!01", sample}, {"FOO~.!01", std::nullopt}}},
      {.fault = "a missing file, in view mode",
       .argument = "FOO",
       .view = true,
       .max_seconds = kPromptSeconds,
       .status = 2,
       .notes = "quorvax: FOO.!01: file not found\n",
       .check = ExpectNothingCreated},
      {.fault = "a name in a missing directory, in view mode",
       .argument = "nodir/FOO",
       .view = true,
       .status = 3,
       .notes = "quorvax: nodir/FOO.!01: path not found\n",
       .check = ExpectNothingCreated},
      {.fault = "a dangling symbolic link, in view mode",
       .prepare = [](RowState&) { ASSERT_EQ(symlink("target", "FOO.!01"), 0); },
       .argument = "FOO",
       .view = true,
       .status = 2,
       .files = {{"target", std::nullopt}},
       .notes = "quorvax: FOO.!01: file not found\n"},
      {.fault = "a directory as the name, in view mode",
       .prepare = [](RowState&) { mkdir("FOO.!01", 0755); },
       .argument = "FOO",
       .view = true,
       .status = 5,
       .notes = "quorvax: FOO.!01: access denied (is a directory)\n"},
      {.fault = "a file the user may not read, in view mode",
       .prepare =
           [sample](RowState&) {
             WriteFileBytes("FOO.!01", sample);
             chmod("FOO.!01", 0600);
           },
       .argument = "FOO",
       .as_nobody = true,
       .view = true,
       .status = 5,
       .files = {{"FOO.!01", sample}},
       .notes = "quorvax: FOO.!01: access denied (permission denied)\n"},
      {.fault = "a directory as the name",
       .prepare = [](RowState&) { mkdir("FOO.!01", 0755); },
       .argument = "FOO",
       .max_seconds = kPromptSeconds,
       .status = 5,
       .report = "Runtime error 005 at open FOO.!01.",
       .reason = "quorvax: FOO.!01: is a directory",
       .check = ExpectEmptyDirectory},
      {.fault = "a FIFO as the name",
       .prepare =
           [fifo_bytes](RowState& state) {
             mkfifo("FOO.!01", 0666);
             // Held open with bytes in it: a read by the program would take them, a write would
             // add to them.
             state.fifo = open("FOO.!01", O_RDWR | O_NONBLOCK);
             const ssize_t ignored = write(state.fifo, fifo_bytes.data(), fifo_bytes.size());
             (void)ignored;
           },
       .argument = "FOO",
       .max_seconds = kPromptSeconds,
       .status = 5,
       .report = "Runtime error 005 at open FOO.!01.",
       .reason = "quorvax: FOO.!01: not a plain file",
       .check = [fifo_bytes](RowState& state) -> std::string {
         char held[64];
         const ssize_t count = read(state.fifo, held, sizeof held);
         close(state.fifo);
         const std::string found(held, count > 0 ? static_cast<std::size_t>(count) : 0);
         return found == fifo_bytes ? "" : "the FIFO holds \"" + found + "\"";
       }},
      {.fault = "a character device (/dev/null) as the name",
       .prepare = [](RowState&) { ASSERT_EQ(symlink("/dev/null", "FOO.!01"), 0); },
       .argument = "FOO",
       .max_seconds = kPromptSeconds,
       .status = 5,
       .report = "Runtime error 005 at open FOO.!01.",
       .reason = "quorvax: FOO.!01: not a plain file"},
      {.fault = "a file of 0 bytes",
       .prepare = [](RowState&) { WriteFileBytes("FOO.!01", ""); },
       .argument = "FOO",
       .status = 100,
       .report = "Runtime error 100 at read FOO.!01.",
       .reason = "quorvax: FOO.!01: 0 bytes; a track file has 976",
       .files = {{"FOO.!01", ""}}},
      {.fault = "a file of 1 byte",
       .prepare = [](RowState&) { WriteFileBytes("FOO.!01", "\x01"); },
       .argument = "FOO",
       .status = 100,
       .report = "Runtime error 100 at read FOO.!01.",
       .reason = "quorvax: FOO.!01: 1 byte; a track file has 976",
       .files = {{"FOO.!01", "\x01"}}},
      {.fault = "a file of 975 bytes",
       .prepare = [sample](RowState&) { WriteFileBytes("FOO.!01", sample.substr(0, 975)); },
       .argument = "FOO",
       .status = 100,
       .report = "Runtime error 100 at read FOO.!01.",
       .reason = "quorvax: FOO.!01: 975 bytes; a track file has 976",
       .files = {{"FOO.!01", sample.substr(0, 975)}}},
      {.fault = "a file of 976 bytes, edited and saved",
       .prepare = [sample](RowState&) { WriteFileBytes("FOO.!01", sample); },
       .argument = "FOO",
       .keys = Script({kEditHi, kF10}),
       .status = 0,
       .files = {{"FOO.!01", SampleEdited()}}},
      {.fault = "a file of 100,000 bytes, edited and saved",
       .prepare = [long_file](RowState&) { WriteFileBytes("FOO.!01", long_file); },
       .argument = "FOO",
       .keys = Script({kEditHi, kF10}),
       .status = 0,
       .files = {{"FOO.!01", SampleEdited() + long_file.substr(976)}}},
      {.fault = "the file deleted before S",
       .prepare = [sample](RowState&) { WriteFileBytes("FOO.!01", sample); },
       .argument = "FOO",
       .keys = kEditHiAndSave,
       .act_at = kSaveAt,
       .act = [] { unlink("FOO.!01"); },
       .status = 2,
       .report = "Runtime error 002 at open FOO.!01.",
       .reason = GoneReason("FOO.!01"),
       .files = {{"FOO.!01", std::nullopt}, {"FOO~.!01", SampleEdited()}},
       .notes = RescueNote("FOO.!01")},
      {.fault = "the file deleted before S, nothing edited",
       .prepare = [sample](RowState&) { WriteFileBytes("FOO.!01", sample); },
       .argument = "FOO",
       .keys = {'S'},
       .act_at = 0,
       .act = [] { unlink("FOO.!01"); },
       .status = 2,
       .report = "Runtime error 002 at open FOO.!01.",
       .reason = GoneReason("FOO.!01"),
       .files = {{"FOO.!01", std::nullopt}, {"FOO~.!01", std::nullopt}}},
      {.fault = "the file replaced by a directory before S",
       .prepare = [sample](RowState&) { WriteFileBytes("FOO.!01", sample); },
       .argument = "FOO",
       .keys = kEditHiAndSave,
       .act_at = kSaveAt,
       .act =
           [] {
             unlink("FOO.!01");
             mkdir("FOO.!01", 0755);
           },
       .status = 5,
       .report = "Runtime error 005 at open FOO.!01.",
       .reason = "quorvax: FOO.!01: is a directory",
       .files = {{"FOO~.!01", SampleEdited()}},
       .notes = RescueNote("FOO.!01"),
       .check = ExpectEmptyDirectory},
      {.fault = "the file replaced by a FIFO before S",
       .prepare = [sample](RowState&) { WriteFileBytes("FOO.!01", sample); },
       .argument = "FOO",
       .keys = kEditHiAndSave,
       .act_at = kSaveAt,
       .act =
           [] {
             unlink("FOO.!01");
             mkfifo("FOO.!01", 0666);
           },
       .max_seconds = kPromptSeconds,
       .status = 5,
       .report = "Runtime error 005 at open FOO.!01.",
       .reason = "quorvax: FOO.!01: not a plain file",
       .files = {{"FOO~.!01", SampleEdited()}},
       .notes = RescueNote("FOO.!01")},
      {.fault = "the file replaced by a link to a device before S",
       .prepare = [sample](RowState&) { WriteFileBytes("FOO.!01", sample); },
       .argument = "FOO",
       .keys = kEditHiAndSave,
       .act_at = kSaveAt,
       .act =
           [] {
             unlink("FOO.!01");
             ASSERT_EQ(symlink("/dev/null", "FOO.!01"), 0);
           },
       .max_seconds = kPromptSeconds,
       .status = 5,
       .report = "Runtime error 005 at open FOO.!01.",
       .reason = "quorvax: FOO.!01: not a plain file",
       .files = {{"FOO~.!01", SampleEdited()}},
       .notes = RescueNote("FOO.!01")},
      {.fault = "the file cut short before a reload (L, Esc)",
       .prepare = [sample](RowState&) { WriteFileBytes("FOO.!01", sample); },
       .argument = "FOO",
       .keys = {'L', kKeyEsc},
       .act_at = 1,
       .act = [] { ASSERT_EQ(truncate("FOO.!01", 100), 0); },
       .status = 100,
       .report = "Runtime error 100 at read FOO.!01.",
       .reason = "quorvax: FOO.!01: 100 bytes; a track file has 976",
       .files = {{"FOO.!01", sample.substr(0, 100)}}},
      {.fault = "the file made read-only before S, as an ordinary user",
       .prepare = [sample](RowState&) { WriteOwnedByNobody("FOO.!01", sample, 0644); },
       .argument = "FOO",
       .keys = kEditHiAndSave,
       .act_at = kSaveAt,
       .act = [] { chmod("FOO.!01", 0444); },
       .as_nobody = true,
       .status = 5,
       .report = "Runtime error 005 at open FOO.!01.",
       .reason = "quorvax: FOO.!01: permission denied",
       .files = {{"FOO.!01", sample}, {"FOO~.!01", SampleEdited()}},
       .notes = RescueNote("FOO.!01")},
      // Root's rescue of another user's file is that user's, with the file's rights, so that
      // the user can read it; a user's rescue of a file whose group is not one of the user's
      // gives the group no rights at all.
      {.fault = "another user's 0600 file deleted before S, as root",
       .prepare = [sample](RowState&) { WriteOwnedByNobody("FOO.!01", sample, 0600); },
       .argument = "FOO",
       .keys = kEditHiAndSave,
       .act_at = kSaveAt,
       .act = [] { unlink("FOO.!01"); },
       .as_root = true,
       .status = 2,
       .report = "Runtime error 002 at open FOO.!01.",
       .reason = GoneReason("FOO.!01"),
       .files = {{"FOO~.!01", SampleEdited()}},
       .notes = RescueNote("FOO.!01"),
       .check = [](RowState&) { return ExpectRescueOwnedAs(kNobody, kNobody, 0600); }},
      {.fault = "a root-owned 0666 file deleted before S, as an ordinary user",
       .prepare =
           [sample](RowState&) {
             WriteFileBytes("FOO.!01", sample);
             chmod("FOO.!01", 0666);
           },
       .argument = "FOO",
       .keys = kEditHiAndSave,
       .act_at = kSaveAt,
       .act = [] { unlink("FOO.!01"); },
       .as_nobody = true,
       .status = 2,
       .report = "Runtime error 002 at open FOO.!01.",
       .reason = GoneReason("FOO.!01"),
       .files = {{"FOO~.!01", SampleEdited()}},
       .notes = RescueNote("FOO.!01"),
       .check = [](RowState&) { return ExpectRescueOwnedAs(kNobody, kNobody, 0606); }},
      {.fault = "a read-only file, as root",
       .prepare = [sample](RowState&) { WriteOwnedByNobody("FOO.!01", sample, 0444); },
       .argument = "FOO",
       .as_root = true,
       .status = 5,
       .report = "Runtime error 005 at open FOO.!01.",
       .reason = NotWritableReason("FOO.!01"),
       .files = {{"FOO.!01", sample}}},
      {.fault = "the file made read-only before S, as root",
       .prepare = [long_file](RowState&) { WriteFileBytes("FOO.!01", long_file); },
       .argument = "FOO",
       .keys = kEditHiAndSave,
       .act_at = kSaveAt,
       .act = [] { chmod("FOO.!01", 0444); },
       .as_root = true,
       .status = 5,
       .report = "Runtime error 005 at open FOO.!01.",
       .reason = ReadOnlyAtSaveReason("FOO.!01"),
       .files = {{"FOO.!01", long_file}, {"FOO~.!01", SampleEdited() + long_file.substr(976)}},
       .notes = RescueNote("FOO.!01")},
      {.fault = "a short write while creating",
       .argument = "FOO",
       .file_size_limit = 500,
       .status = 101,
       .report = "Runtime error 101 at write FOO.!01.",
       .reason = "quorvax: FOO.!01: file too large",
       .files = {{"FOO.!01", std::nullopt}}},
      {.fault = "a short write while saving",
       .prepare = [sample](RowState&) { WriteFileBytes("FOO.!01", sample); },
       .argument = "FOO",
       .keys = kEditHiAndSave,
       .file_size_limit = 500,
       .status = 101,
       .report = "Runtime error 101 at write FOO.!01.",
       .reason = "quorvax: FOO.!01: file too large",
       // The old bytes are back; the rescue meets the same limit and takes its file away.
       .files = {{"FOO.!01", sample}, {"FOO~.!01", std::nullopt}},
       .notes = LostNote("FOO.!01")},
      {.fault = "a short write while saving a longer file",
       .prepare = [long_file](RowState&) { WriteFileBytes("FOO.!01", long_file); },
       .argument = "FOO",
       .keys = kEditHiAndSave,
       .file_size_limit = 500,
       .status = 101,
       .report = "Runtime error 101 at write FOO.!01.",
       .reason = "quorvax: FOO.!01: file too large",
       .files = {{"FOO.!01", long_file}, {"FOO~.!01", std::nullopt}},
       .notes = LostNote("FOO.!01")},
      {.fault = "a dangling symbolic link as the name",
       .prepare = [](RowState&) { ASSERT_EQ(symlink("target/NEW", "FOO.!01"), 0); },
       .argument = "FOO",
       .status = 5,
       .report = "Runtime error 005 at create FOO.!01.",
       .reason =
           "quorvax: FOO.!01: a symbolic link that leads to no file; none is created through it",
       .check = [](RowState&) -> std::string {
         struct stat status;
         if (lstat("FOO.!01", &status) != 0 || !S_ISLNK(status.st_mode)) return "the link is gone";
         return FileExists("target") ? "the link's target was created" : "";
       }},
      {.fault = "a symbolic link loop as the name",
       .prepare = [](RowState&) { ASSERT_EQ(symlink("FOO.!01", "FOO.!01"), 0); },
       .argument = "FOO",
       .max_seconds = kPromptSeconds,
       .status = 5,
       .report = "Runtime error 005 at create FOO.!01.",
       .reason =
           "quorvax: FOO.!01: a symbolic link that leads to no file; none is created through it"},
      {.fault = "a symbolic link loop in the path",
       .prepare = [](RowState&) { ASSERT_EQ(symlink("loop", "loop"), 0); },
       .argument = "loop/FOO",
       .max_seconds = kPromptSeconds,
       .status = 3,
       .report = "Runtime error 003 at create loop/FOO.!01.",
       .reason = "quorvax: loop/FOO.!01: too many levels of symbolic links"},
      {.fault = "a link to a plain file, edited and saved",
       .prepare =
           [sample](RowState&) {
             mkdir("real", 0755);
             WriteFileBytes("real/TRACKS", sample);
             ASSERT_EQ(symlink("real/TRACKS", "FOO.!01"), 0);
           },
       .argument = "FOO",
       .keys = Script({kEditHi, kF10}),
       .status = 0,
       .files = {{"real/TRACKS", SampleEdited()}}},
      {.fault = "the file replaced by a rename before S",
       .prepare =
           [long_file](RowState&) {
             WriteFileBytes("FOO.!01", long_file);
             WriteFileBytes("OTHER", NewTrackImage());
           },
       .argument = "FOO",
       .keys = kEditHiAndSave,
       .act_at = kSaveAt,
       .act = [] { rename("OTHER", "FOO.!01"); },
       .status = 5,
       .report = "Runtime error 005 at open FOO.!01 (changed on disk).",
       .reason = ChangedOnDiskReason("FOO.!01"),
       // The tail belongs to a file that is gone: the rescue holds the table alone.
       .files = {{"FOO.!01", NewTrackImage()}, {"FOO~.!01", SampleEdited()}},
       .notes = RescueNote("FOO.!01")},
      {.fault = "the file saved by another instance before S",
       .prepare = [sample](RowState&) { WriteFileBytes("FOO.!01", sample); },
       .argument = "FOO",
       .keys = kEditHiAndSave,
       .act_at = kSaveAt,
       .act = [] { WriteFileBytes("FOO.!01", NewTrackImage()); },
       .status = 5,
       .report = "Runtime error 005 at open FOO.!01 (changed on disk).",
       .reason = ChangedOnDiskReason("FOO.!01"),
       .files = {{"FOO.!01", NewTrackImage()}, {"FOO~.!01", SampleEdited()}},
       .notes = RescueNote("FOO.!01")},
      {.fault = "the file deleted before S, its twin of another case kept",
       .prepare =
           [sample](RowState&) {
             WriteFileBytes("demo.!01", sample);
             WriteFileBytes("DEMO.!01", NewTrackImage());
           },
       .argument = "demo.!01",
       .keys = kEditHiAndSave,
       .act_at = kSaveAt,
       .act = [] { unlink("demo.!01"); },
       .status = 2,
       .report = "Runtime error 002 at open demo.!01.",
       .reason = GoneReason("demo.!01"),
       .files = {{"DEMO.!01", NewTrackImage()},
                 {"demo.!01", std::nullopt},
                 {"demo~.!01", SampleEdited()}},
       .notes = RescueNote("demo.!01")},
      {.fault = "no inode left to create the file",
       .prepare =
           [](RowState& state) {
             MountSmall(state, "size=64k,nr_inodes=2");
             if (state.skip.empty()) WriteFileBytes(std::string(kSmall) + "/filler", "");
           },
       .argument = "small/FOO",
       .status = 101,
       .report = "Runtime error 101 at create small/FOO.!01.",
       .reason = "quorvax: small/FOO.!01: no space left on device",
       .check = ExpectOnlyTheFiller},
      {.fault = "no space left to write the new file",
       .prepare =
           [](RowState& state) {
             MountSmall(state, "size=64k");
             if (state.skip.empty()) FillUp(std::string(kSmall) + "/filler");
           },
       .argument = "small/FOO",
       .status = 101,
       .report = "Runtime error 101 at write small/FOO.!01.",
       .reason = "quorvax: small/FOO.!01: no space left on device",
       .check = ExpectOnlyTheFiller},
      // The table fits where the rest of the file does not: the rescue keeps the table alone.
      {.fault = "no space left for the rescue's bytes after the table",
       .prepare =
           [sample](RowState& state) {
             MountSmall(state, "size=12k");
             if (state.skip.empty()) WriteFileBytes("small/FOO.!01", sample + TailBytes(5000));
           },
       .argument = "small/FOO",
       .keys = kEditHiAndSave,
       .act_at = kSaveAt,
       .act = [] { chmod("small/FOO.!01", 0444); },
       .status = 5,
       .report = "Runtime error 005 at open small/FOO.!01.",
       .reason = "quorvax: small/FOO.!01: read-only file",
       .files = {{"small/FOO.!01", sample + TailBytes(5000)}, {"small/FOO~.!01", SampleEdited()}},
       .notes = TableAloneNote("small/FOO.!01"),
       .check = [](RowState&) -> std::string {
         for (const auto& entry : std::filesystem::directory_iterator(kSmall)) {
           const std::string name = entry.path().filename().string();
           if (name != "FOO.!01" && name != "FOO~.!01") return name + " was left behind";
         }
         return "";
       }},
      // More data after the table than a rescue copies (64 MiB): the table alone, at once.
      TableAloneAtOnceRow("more than 64 MiB after the table in the rescue",
                          WriteSampleAndMoreThan64MiB),
      // The bound is on all the data copied, not on each stretch: two stretches of 33 MiB
      // with a hole between them are more than a rescue copies.
      TableAloneAtOnceRow("two stretches of 33 MiB after the table in the rescue",
                          WriteSampleAndTwoStretchesOf33MiB),
      // The rescue names run out at BASE~.EXT.999: the last free one is used, and with none
      // free the edits are lost, said so, and nothing is left behind.
      {.fault = "every rescue name but the last taken",
       .prepare = [sample](RowState&) { TakeRescueNames(sample, 999); },
       .argument = "FOO",
       .keys = kEditHiAndSave,
       .act_at = kSaveAt,
       .act = [] { unlink("FOO.!01"); },
       .status = 2,
       .report = "Runtime error 002 at open FOO.!01.",
       .reason = GoneReason("FOO.!01"),
       .files = {{"FOO~.!01.998", "taken"}, {"FOO~.!01.999", SampleEdited()}},
       .notes = "quorvax: unsaved edits of FOO.!01 written to FOO~.!01.999\n"},
      {.fault = "every rescue name taken",
       .prepare = [sample](RowState&) { TakeRescueNames(sample, 1000); },
       .argument = "FOO",
       .keys = kEditHiAndSave,
       .act_at = kSaveAt,
       .act = [] { unlink("FOO.!01"); },
       .status = 2,
       .report = "Runtime error 002 at open FOO.!01.",
       .reason = GoneReason("FOO.!01"),
       .files = {{"FOO~.!01.999", "taken"}, {"FOO~.!01.1000", std::nullopt}},
       .notes = LostNote("FOO.!01"),
       .check = [](RowState&) -> std::string {
         int entries = 0;
         for (const auto& entry : std::filesystem::directory_iterator(".")) {
           (void)entry;
           ++entries;
         }
         return entries == 1000 ? "" : std::to_string(entries) + " entries, not the 1000 names";
       }},
      {.fault = "a directory part too long to hold",
       .prepare = [](RowState&) { mkdir("d", 0755); },
       .argument = "d/" + std::string(250, '.') + "/FOO",
       .status = 3,
       .notes = "quorvax: path too long (a directory part of more than 243 bytes): d/" +
                std::string(250, '.') + "/FOO\n",
       .check = [](RowState&) -> std::string {
         return std::filesystem::is_empty("d") ? "" : "something was created in d";
       }},
      {.fault = "too many open files, creating",
       .argument = "FOO",
       .no_free_descriptors = true,
       .status = 4,
       .report = "Runtime error 004 at open FOO.!01.",
       .reason = "quorvax: FOO.!01: too many open files",
       .files = {{"FOO.!01", std::nullopt}}},
      {.fault = "too many open files, loading",
       .prepare = [sample](RowState&) { WriteFileBytes("FOO.!01", sample); },
       .argument = "FOO",
       .no_free_descriptors = true,
       .status = 4,
       .report = "Runtime error 004 at open FOO.!01.",
       .reason = "quorvax: FOO.!01: too many open files",
       .files = {{"FOO.!01", sample}}},
      {.fault = "too many open files before S",
       .prepare = [sample](RowState&) { WriteFileBytes("FOO.!01", sample); },
       .argument = "FOO",
       .keys = kEditHiAndSave,
       .act_at = kSaveAt,
       .act = [] { SetLimit(RLIMIT_NOFILE, LowestFreeDescriptor()); },
       .status = 4,
       .report = "Runtime error 004 at open FOO.!01.",
       .reason = "quorvax: FOO.!01: too many open files",
       .files = {{"FOO.!01", sample}, {"FOO~.!01", std::nullopt}},
       .notes = LostNote("FOO.!01")},
  };
}

class FaultMatrixTest : public ScratchDirTest {
 protected:
  void SetUp() override {
    ScratchDirTest::SetUp();
    chmod(dir_.c_str(), 0777);  // the rows that run as nobody create files here
  }

  void TearDown() override {
    UnmountSmall();
    ScratchDirTest::TearDown();
  }

  // Empties the scratch directory between rows.
  void ClearDirectory() {
    UnmountSmall();
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(dir_))
      std::filesystem::remove_all(entry.path(), ignored);
  }
};

// Why the row cannot run for this user, or an empty text: changing user and the rows about
// root need root.
std::string WhyNotForThisUser(const FaultRow& row) {
  if (geteuid() == 0) return "";
  if (row.as_nobody) return "changes user to nobody, which needs root";
  if (row.as_root) return "is about root, and this user is not root";
  return "";
}

TEST_F(FaultMatrixTest, EachFaultEndsWithItsStatusAndLeavesTheFilesAsExpected) {
  const std::vector<FaultRow> rows = FaultRows();
  std::string skipped;
  int skipped_rows = 0;
  for (const FaultRow& row : rows) {
    SCOPED_TRACE(row.fault);
    ClearDirectory();
    RowState state;
    state.skip = WhyNotForThisUser(row);
    if (state.skip.empty() && row.prepare) row.prepare(state);
    if (!state.skip.empty()) {
      skipped += std::string("\n  \"") + row.fault + "\": " + state.skip;
      ++skipped_rows;
      continue;
    }
    const ChildEnd end = RunRow(row);
    ASSERT_FALSE(end.timed_out) << "hung; killed after " << kRowTimeoutSeconds << " s";
    ASSERT_TRUE(end.exited) << "ended by signal " << end.status;
    EXPECT_EQ(end.status, row.status) << "message: " << end.message;
    EXPECT_LE(end.seconds, row.max_seconds);
    EXPECT_EQ(end.message, row.report);
    EXPECT_EQ(end.reason, row.reason);
    EXPECT_EQ(end.notes, row.notes);
    for (const ExpectedFile& file : row.files) {
      if (!file.bytes) {
        EXPECT_FALSE(FileExists(file.path)) << file.path << " should not exist";
      } else {
        const std::string found = ReadFileBytes(file.path);
        EXPECT_EQ(found.size(), file.bytes->size()) << file.path;
        EXPECT_TRUE(found == *file.bytes) << file.path << " does not hold the expected bytes";
      }
    }
    if (row.check) {
      const std::string problem = row.check(state);
      EXPECT_EQ(problem, "");
    }
  }
  // A test that has failed stays failed after GTEST_SKIP: the skip never hides a failure.
  if (skipped_rows > 0)
    GTEST_SKIP() << skipped_rows << " of " << rows.size() << " rows skipped:" << skipped;
}

#if defined(QUORVAX_BINARY) && __has_include(<pty.h>)

// What the real program leaves behind on its terminal: its output and the terminal's modes.
struct TerminalEnd {
  int status = -1;
  std::string output;
  termios modes{};
  bool modes_read = false;
};

// Runs the real binary on a pseudo-terminal of 80 x 25 with the argument, behind the wrapper
// command when one is given (strace). The keys are typed once the first screen has settled. The
// slave side stays open here, so its modes can be read after the program has ended.
TerminalEnd RunBinaryOnTerminal(const std::string& argument,
                                const std::vector<std::string>& wrapper = {},
                                const std::string& keys = "") {
  TerminalEnd end;
  int master = -1;
  int slave = -1;
  winsize size{25, 80, 0, 0};
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) return end;
  std::vector<std::string> command = wrapper;
  command.push_back(QUORVAX_BINARY);
  command.push_back(argument);
  std::vector<char*> command_line;
  for (std::string& word : command) command_line.push_back(word.data());
  command_line.push_back(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    dup2(slave, 0);
    dup2(slave, 1);
    dup2(slave, 2);
    close(master);
    close(slave);
    setenv("TERM", "xterm-256color", 1);
    if (!wrapper.empty()) {
      // The leak check of a sanitizer build cannot run under ptrace; the rest of it can.
      const char* options = std::getenv("ASAN_OPTIONS");
      const std::string kept = options != nullptr ? std::string(options) + ":" : "";
      setenv("ASAN_OPTIONS", (kept + "detect_leaks=0").c_str(), 1);
    }
    execvp(command_line[0], command_line.data());
    _exit(127);
  }
  const auto start = std::chrono::steady_clock::now();
  auto last_output = start;
  bool keys_sent = keys.empty();
  int wait_status = 0;
  bool reaped = false;
  char chunk[4096];
  while (std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
    pollfd ready{master, POLLIN, 0};
    if (poll(&ready, 1, 20) > 0) {
      const ssize_t count = read(master, chunk, sizeof chunk);
      if (count > 0) end.output.append(chunk, static_cast<std::size_t>(count));
      last_output = std::chrono::steady_clock::now();
      continue;  // drain everything before looking at the child again
    }
    if (!keys_sent && !end.output.empty() &&
        std::chrono::steady_clock::now() - last_output > std::chrono::milliseconds(300)) {
      keys_sent = write(master, keys.data(), keys.size()) == static_cast<ssize_t>(keys.size());
    }
    if (waitpid(child, &wait_status, WNOHANG) == child) {
      reaped = true;
      break;
    }
  }
  if (!reaped) {
    kill(child, SIGKILL);
    waitpid(child, &wait_status, 0);
  }
  // The last bytes may have come between the last poll and the exit: read the terminal to its
  // end (this side holds the slave open, so an empty read never comes; no data for 20 ms does).
  for (pollfd ready{master, POLLIN, 0}; poll(&ready, 1, 20) > 0;) {
    const ssize_t count = read(master, chunk, sizeof chunk);
    if (count <= 0) break;
    end.output.append(chunk, static_cast<std::size_t>(count));
  }
  end.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  end.modes_read = tcgetattr(slave, &end.modes) == 0;
  close(slave);
  close(master);
  return end;
}

TEST_F(FaultMatrixTest, FatalErrorOfTheRealProgramLeavesTheTerminalUsable) {
  struct Case {
    const char* fault;
    std::function<void()> prepare;
    std::string argument;
    int status;
    std::string report_and_reason;  // the two lines, as the terminal shows them
  };
  const Case cases[] = {
      {"a missing directory", [] {}, "nodir/FOO", 3,
       "Runtime error 003 at create nodir/FOO.!01.\r\n"
       "quorvax: nodir/FOO.!01: there is no directory nodir\r\n"},
      {"a short file", [] { WriteFileBytes("FOO.!01", "short"); }, "FOO", 100,
       "Runtime error 100 at read FOO.!01.\r\nquorvax: FOO.!01: 5 bytes; a track file has 976\r\n"},
      {"a directory as the name", [] { mkdir("FOO.!01", 0755); }, "FOO", 5,
       "Runtime error 005 at open FOO.!01.\r\nquorvax: FOO.!01: is a directory\r\n"},
  };
  if (access(QUORVAX_BINARY, X_OK) != 0) GTEST_SKIP() << QUORVAX_BINARY << " is not built";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    ClearDirectory();
    c.prepare();
    const TerminalEnd end = RunBinaryOnTerminal(c.argument);
    EXPECT_EQ(end.status, c.status) << end.output;
    EXPECT_NE(end.output.find(c.report_and_reason), std::string::npos) << end.output;
    ASSERT_TRUE(end.modes_read);
    EXPECT_TRUE(end.modes.c_lflag & ICANON) << "left in raw mode";
    EXPECT_TRUE(end.modes.c_lflag & ECHO) << "left without echo";
    EXPECT_TRUE(end.modes.c_oflag & OPOST) << "left without output processing";
  }
}

// The real program's system calls, seen through strace: every save is synced to the device
// before it is reported done, and a sync that fails is a failed write. Keys on the terminal:
// Enter edits the first cell, "Hi", Ctrl+A keeps the edit, S saves, Ctrl+B quits.
bool StraceCanTrace() {
  return std::system("strace -o /dev/null true >/dev/null 2>&1") == 0;
}

// The descriptor of a line `pwrite64(FD, "...", 976, 0) = 976` of the trace, or "".
std::string TableWriteDescriptor(const std::string& line) {
  const std::string call = "pwrite64(";
  const std::size_t start = line.find(call);
  const std::size_t arguments_end = line.find(", 976, 0)");
  if (start == std::string::npos || arguments_end == std::string::npos) return "";
  const std::size_t result = line.find('=', arguments_end);
  if (result == std::string::npos || line.compare(result, 5, "= 976") != 0) return "";
  const std::size_t digits = start + call.size();
  return line.substr(digits, line.find(',', digits) - digits);
}

const std::string kTypeHiAndSave = "\rHi\x01S";

TEST_F(FaultMatrixTest, EverySaveIsSyncedBeforeTheFileIsClosed) {
  if (access(QUORVAX_BINARY, X_OK) != 0) GTEST_SKIP() << QUORVAX_BINARY << " is not built";
  if (!StraceCanTrace())
    GTEST_SKIP() << "strace (Debian package strace) is not installed or may not trace here";
  WriteFileBytes("FOO.!01", SampleImage());
  const TerminalEnd end = RunBinaryOnTerminal(
      "FOO", {"strace", "-f", "-o", "trace", "-e", "trace=pwrite64,fsync,close"},
      kTypeHiAndSave + "S\x02");
  EXPECT_EQ(end.status, 0) << end.output;
  EXPECT_EQ(ReadFileBytes("FOO.!01"), SampleEdited());

  // Each write of the table at offset 0 is followed, on its descriptor, by a successful fsync
  // before the close; both presses of S write.
  std::istringstream trace(ReadFileBytes("trace"));
  std::string line;
  std::string writing;  // the descriptor of a write that waits for its fsync
  int synced_saves = 0;
  while (std::getline(trace, line)) {
    if (const std::string descriptor = TableWriteDescriptor(line); !descriptor.empty()) {
      EXPECT_EQ(writing, "") << "a second write before the sync: " << line;
      writing = descriptor;
    } else if (!writing.empty() && line.find("fsync(" + writing + ")") != std::string::npos) {
      EXPECT_NE(line.find("= 0"), std::string::npos) << line;
      ++synced_saves;
      writing.clear();
    } else if (!writing.empty() && line.find("close(" + writing + ")") != std::string::npos) {
      ADD_FAILURE() << "closed before the sync: " << line;
      writing.clear();
    }
  }
  EXPECT_EQ(synced_saves, 2) << ReadFileBytes("trace");
}

struct FailedSyncCase {
  const char* when;
  bool file_there;  // the file exists at the start, so the first sync is the save's
  std::string keys;
  std::string report;
  std::string notes;
  std::string tail = {};  // the file's bytes after its table
};

TEST_F(FaultMatrixTest, AFailedSyncIsAFailedWrite) {
  if (access(QUORVAX_BINARY, X_OK) != 0) GTEST_SKIP() << QUORVAX_BINARY << " is not built";
  if (!StraceCanTrace())
    GTEST_SKIP() << "strace (Debian package strace) is not installed or may not trace here";
  const FailedSyncCase cases[] = {
      {"saving", true, kTypeHiAndSave, "Runtime error 101 at sync FOO.!01.",
       "quorvax: unsaved edits of FOO.!01 written to FOO~.!01"},
      {"creating", false, "", "Runtime error 101 at sync FOO.!01.", ""},
      // The failed write was put back, under a new time stamp: the file is still the one
      // loaded, so the rescue keeps its bytes after the table.
      {"saving a file with bytes after its table", true, kTypeHiAndSave,
       "Runtime error 101 at sync FOO.!01.",
       "quorvax: unsaved edits of FOO.!01 written to FOO~.!01", TailBytes(3000)},
  };
  for (const FailedSyncCase& c : cases) {
    SCOPED_TRACE(c.when);
    ClearDirectory();
    if (c.file_there) WriteFileBytes("FOO.!01", SampleImage() + c.tail);
    // Only the first fsync fails: the ones that put the old bytes back and sync the rescue work.
    const TerminalEnd end = RunBinaryOnTerminal(
        "FOO", {"strace", "-f", "-o", "/dev/null", "-e", "inject=fsync:error=EIO:when=1"}, c.keys);
    EXPECT_EQ(end.status, 101) << end.output;
    EXPECT_NE(end.output.find(c.report), std::string::npos) << end.output;
    if (c.file_there) {
      EXPECT_EQ(ReadFileBytes("FOO.!01"), SampleImage() + c.tail);
      EXPECT_EQ(ReadFileBytes("FOO~.!01"), SampleEdited() + c.tail);
      EXPECT_NE(end.output.find(c.notes), std::string::npos) << end.output;
    } else {
      EXPECT_FALSE(FileExists("FOO.!01"));
    }
  }
}

#endif

}  // namespace
