// Loading, creating and saving track files, the table display, and every failure of a file step,
// through whole sessions in real scratch directories. Faults that need a changed process (another
// user, resource limits) run in a forked child so the test process keeps its own.
#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <functional>

#include "app/driver.h"
#include "console/command_line.h"
#include "console/keys.h"
#include "tests/harness.h"

namespace {

constexpr int kNobody = 65534;

// Runs the program like RunSession, with a hook called before each key is read.
ProgramEnded RunHooked(const std::string& argument, const std::vector<int>& keys,
                       std::function<void(int keys_read)> hook = {},
                       const MemoryConsoleSetup& setup = {}) {
  return RunSession(argument, keys, setup, std::move(hook));
}

// A hook that keeps a copy of the screen as it is when the first key is read.
std::function<void(int)> KeepFirstScreen(ConsoleScreen& kept) {
  return [&kept](int keys_read) {
    if (keys_read == 0) kept = Screen;
  };
}

struct ChildEnd {
  bool exited = false;
  int status = -1;  // the exit status when exited, else the signal
  std::string message;
};

// Runs a session in a forked child, which ends with the program's status and sends its message
// back through a pipe. An alarm turns a hang into a failure instead of a stuck test.
ChildEnd RunInChild(const std::function<ProgramEnded()>& session) {
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return {};
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    close(pipe_ends[0]);
    alarm(10);
    const ProgramEnded ended = session();
    const ssize_t ignored = write(pipe_ends[1], ended.message.data(), ended.message.size());
    (void)ignored;
    _exit(ended.script_exhausted ? 254 : ended.status & 0xff);
  }
  close(pipe_ends[1]);
  ChildEnd end;
  char chunk[256];
  ssize_t count;
  while ((count = read(pipe_ends[0], chunk, sizeof chunk)) > 0)
    end.message.append(chunk, static_cast<std::size_t>(count));
  close(pipe_ends[0]);
  int wait_status = 0;
  waitpid(child, &wait_status, 0);
  end.exited = WIFEXITED(wait_status);
  end.status = end.exited ? WEXITSTATUS(wait_status) : WTERMSIG(wait_status);
  return end;
}

#define EXPECT_CHILD_END(end, code, text)                                     \
  do {                                                                        \
    EXPECT_TRUE((end).exited) << "the child died of signal " << (end).status; \
    EXPECT_EQ((end).status, (code));                                          \
    EXPECT_EQ((end).message, (text));                                         \
  } while (0)

// Permission bits do not bind root, so a child that must meet them becomes nobody.
void BecomeUnprivileged() {
  if (geteuid() != 0) return;
  if (setgroups(0, nullptr) != 0 || setresgid(kNobody, kNobody, kNobody) != 0 ||
      setresuid(kNobody, kNobody, kNobody) != 0)
    _exit(252);
}

// Uses up every file descriptor the process may open.
void UseUpDescriptors() {
  rlimit limit;
  getrlimit(RLIMIT_NOFILE, &limit);
  limit.rlim_cur = 64;
  setrlimit(RLIMIT_NOFILE, &limit);
  while (open("/dev/null", O_RDONLY) >= 0) {
  }
}

std::string Repeat(const std::string& glyph, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += glyph;
  return text;
}

const std::string kShade = "░";
const std::string kBorder = "║";

// Columns 11-75 of a table row as UTF-8: Track cell, border, Reply cell, border, MH cell, border.
std::string TableRow(const ConsoleScreen& screen, int entry) {
  std::string bytes;
  for (int column = 11; column <= 75; ++column)
    bytes.push_back(static_cast<char>(screen.cells[entry + 6][column - 1].glyph));
  return Cp437ToUtf8(bytes);
}

std::string ExpectedRow(const std::string& track, int track_shade, const std::string& reply,
                        int reply_shade, const std::string& mh) {
  return track + Repeat(kShade, track_shade) + kBorder + reply + Repeat(kShade, reply_shade) +
         kBorder + mh + kBorder;
}

// A file image with a few filled entries, for the tests that load an existing file.
std::string FilledImage() {
  std::string image = NewTrackImage();
  PutField(image, 2, 1, "TRACK TWO");
  PutField(image, 2, 2, "reply two");
  PutMH(image, 2, 42);
  return image;
}

class TrackStorageTest : public ScratchDirTest {};

TEST_F(TrackStorageTest, NewNameCreatesTheEmptyFileAtOnceAndShowsIt) {
  ConsoleScreen shown;
  const ProgramEnded ended = RunHooked("FOO", {kKeyEsc}, KeepFirstScreen(shown));
  EXPECT_EQ(ended.status, 0);

  const std::string image = ReadFileBytes("FOO.!01");
  ASSERT_EQ(image.size(), 976u);
  for (std::size_t offset = 0; offset < image.size(); ++offset)
    ASSERT_EQ(image[offset], offset % 61 == 60 ? 1 : 0) << "offset " << offset;

  for (int entry = 1; entry <= 16; ++entry)
    EXPECT_EQ(TableRow(shown, entry), ExpectedRow("", 20, "", 40, "1" + kShade))
        << "entry " << entry;
}

TEST_F(TrackStorageTest, BytesAfterAFieldsFirstZeroSurviveLoadAndSave) {
  std::string image = NewTrackImage();
  // Entry 1 is the cell selected at start, entry 16 is never visited.
  image.replace(0, 5, std::string("AB\0CD", 5));
  image.replace(15 * 61 + 20, 6, std::string("XY\0\x7f\xff\x01", 6));
  PutMH(image, 16, 255);
  WriteFileBytes("FOO.!01", image);

  ConsoleScreen shown;
  const ProgramEnded ended = RunHooked("FOO", {'S', kKeyEsc}, KeepFirstScreen(shown));
  EXPECT_EQ(ended.status, 0);
  EXPECT_EQ(ReadFileBytes("FOO.!01"), image);
  EXPECT_EQ(TableRow(shown, 16), ExpectedRow("", 20, "XY", 38, "##"));
}

// The file's length decides whether it loads; a file that loads keeps its length and everything
// after its first 976 bytes when the table is written back.
struct SizeCase {
  std::size_t size;
  int status;
};

void PrintTo(const SizeCase& c, std::ostream* out) {
  *out << c.size << " bytes";
}

class TrackFileSizeTest : public ScratchDirTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(TrackFileSizeTest, LoadsOnlyWholeTablesAndSavesOverTheStart) {
  std::string contents = FilledImage();
  for (std::size_t i = 976; i < GetParam().size; ++i) contents.push_back(static_cast<char>(i * 7));
  contents.resize(GetParam().size);
  WriteFileBytes("FOO.!01", contents);

  // Type Z into cell (1,1), accept, save, quit.
  const ProgramEnded ended =
      RunSession("FOO", Script({{kKeyEnter, 'Z'}, Ext(kScanF10), {'S', kKeyEsc}}));

  EXPECT_EQ(ended.status, GetParam().status);
  if (GetParam().status != 0) {
    EXPECT_EQ(ended.message, "Runtime error 100 at read FOO.!01.");
    EXPECT_EQ(ReadFileBytes("FOO.!01"), contents);
    return;
  }
  std::string expected = contents;
  expected[0] = 'Z';
  EXPECT_EQ(ReadFileBytes("FOO.!01"), expected);
}

INSTANTIATE_TEST_SUITE_P(Sizes, TrackFileSizeTest,
                         ::testing::Values(SizeCase{0, 100}, SizeCase{975, 100}, SizeCase{976, 0},
                                           SizeCase{1000, 0}, SizeCase{2000, 0}),
                         [](const auto& info) { return std::to_string(info.param.size); });

TEST_F(TrackStorageTest, TableDisplayShowsEachFieldAsItsGlyphs) {
  std::string image = NewTrackImage();
  PutField(image, 2, 2, "H\rI");
  PutMH(image, 2, 7);
  PutMH(image, 3, 42);
  PutField(image, 4, 1, "ABCDEFGHIJKLMNOPQRST");
  PutField(image, 4, 2, "reply");
  PutMH(image, 5, 200);
  PutField(image, 6, 1, "a\a\b\n\rb");
  PutField(image, 6, 2, "\a\b\nc");
  PutMH(image, 6, 0);
  PutMH(image, 7, 99);
  image.replace(7 * 61, 3, std::string("\0XY", 3));  // entry 8: a zero first byte hides the rest
  PutMH(image, 8, 10);
  WriteFileBytes("FOO.!01", image);

  ConsoleScreen shown;
  const ProgramEnded ended = RunHooked("FOO", {kKeyEsc}, KeepFirstScreen(shown));
  EXPECT_EQ(ended.status, 0);

  EXPECT_EQ(TableRow(shown, 2), ExpectedRow("", 20, "H«I", 37, "7" + kShade));
  EXPECT_EQ(TableRow(shown, 3), ExpectedRow("", 20, "", 40, "42"));
  EXPECT_EQ(TableRow(shown, 4), ExpectedRow("ABCDEFGHIJKLMNOPQRST", 0, "reply", 35, "1" + kShade));
  EXPECT_EQ(TableRow(shown, 5), ExpectedRow("", 20, "", 40, "##"));
  EXPECT_EQ(TableRow(shown, 6), ExpectedRow("a•◘◙♪b", 14, "•◘◙c", 36, "0" + kShade));
  EXPECT_EQ(TableRow(shown, 7), ExpectedRow("", 20, "", 40, "99"));
  EXPECT_EQ(TableRow(shown, 8), ExpectedRow("", 20, "", 40, "10"));
  EXPECT_EQ(shown.bells, 0);

  for (int entry = 2; entry <= 8; ++entry) {
    for (int column : {11, 32, 73}) {
      const ScreenCell& cell = shown.cells[entry + 6][column - 1];
      EXPECT_EQ(cell.foreground, kWhite) << "entry " << entry << " column " << column;
      EXPECT_EQ(cell.background, kBlack) << "entry " << entry << " column " << column;
    }
  }
}

struct MissingPathCase {
  const char* label;
  const char* name;
  const char* message;
};

void PrintTo(const MissingPathCase& c, std::ostream* out) {
  *out << c.name;
}

class MissingPathTest : public ScratchDirTest,
                        public ::testing::WithParamInterface<MissingPathCase> {};

TEST_P(MissingPathTest, CreatingInADirectoryThatIsNotThereGivesPathNotFound) {
  WriteFileBytes("PLAIN", "not a directory");  // used as a directory below
  const ProgramEnded ended = RunSession(GetParam().name, {});
  EXPECT_EQ(ended.status, 3);
  EXPECT_EQ(ended.message, GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, MissingPathTest,
    ::testing::Values(
        MissingPathCase{"MissingDirectory", "no/FOO", "Runtime error 003 at create no/FOO.!01."},
        MissingPathCase{"MissingNested", "a/b/FOO", "Runtime error 003 at create a/b/FOO.!01."},
        MissingPathCase{"FileAsDirectory", "PLAIN/FO",
                        "Runtime error 003 at create PLAIN/FO.!01."}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(TrackStorageTest, ReadOnlyFileIsRefusedAndLeftAlone) {
  ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
  WriteFileBytes("FOO.!01", FilledImage());
  ASSERT_EQ(chmod("FOO.!01", 0444), 0);

  const ChildEnd end = RunInChild([] {
    BecomeUnprivileged();
    return RunHooked("FOO", {});
  });
  EXPECT_CHILD_END(end, 5, "Runtime error 005 at create FOO.!01.");
  EXPECT_EQ(ReadFileBytes("FOO.!01"), FilledImage());
}

TEST_F(TrackStorageTest, FileMadeReadOnlyWhileEditingStopsTheSave) {
  ASSERT_EQ(chmod(dir_.c_str(), 0777), 0);
  const ChildEnd end = RunInChild([] {
    BecomeUnprivileged();
    return RunHooked("FOO", {'S'}, [](int) { chmod("FOO.!01", 0444); });
  });
  EXPECT_CHILD_END(end, 5, "Runtime error 005 at open FOO.!01.");
}

TEST_F(TrackStorageTest, FileDeletedBeforeASaveIsNotCreatedAgain) {
  const ProgramEnded ended = RunHooked("FOO", {'S'}, [](int) { std::remove("FOO.!01"); });
  EXPECT_EQ(ended.status, 2);
  EXPECT_EQ(ended.message, "Runtime error 002 at open FOO.!01.");
  EXPECT_FALSE(FileExists("FOO.!01"));
}

// The limit makes the write store 500 of 976 bytes. The default action of the signal a write
// past the limit raises would end the child, so the file service must ignore it itself.
void LimitFileSize() {
  std::signal(SIGXFSZ, SIG_DFL);
  const rlimit limit{500, 500};
  setrlimit(RLIMIT_FSIZE, &limit);
}

TEST_F(TrackStorageTest, ShortWriteWhileCreatingLeavesAFileThatCannotBeLoaded) {
  const ChildEnd end = RunInChild([] {
    LimitFileSize();
    return RunHooked("FOO", {});
  });
  EXPECT_CHILD_END(end, 101, "Runtime error 101 at write FOO.!01.");
  EXPECT_EQ(ReadFileBytes("FOO.!01").size(), 500u);

  const ProgramEnded reopened = RunSession("FOO", {});
  EXPECT_EQ(reopened.status, 100);
  EXPECT_EQ(reopened.message, "Runtime error 100 at read FOO.!01.");
}

TEST_F(TrackStorageTest, ShortWriteWhileSavingGivesWriteFault) {
  WriteFileBytes("FOO.!01", FilledImage());
  const ChildEnd end = RunInChild([] {
    LimitFileSize();
    return RunHooked("FOO", {'S'});
  });
  EXPECT_CHILD_END(end, 101, "Runtime error 101 at write FOO.!01.");
}

TEST_F(TrackStorageTest, TooManyOpenFilesAtStartAndAtSave) {
  WriteFileBytes("FOO.!01", FilledImage());
  const ChildEnd at_start = RunInChild([] {
    UseUpDescriptors();
    return RunHooked("FOO", {});
  });
  // The existence test fails too, so the file counts as absent and its creation meets the limit.
  EXPECT_CHILD_END(at_start, 4, "Runtime error 004 at create FOO.!01.");
  EXPECT_EQ(ReadFileBytes("FOO.!01"), FilledImage());

  const ChildEnd at_save =
      RunInChild([] { return RunHooked("FOO", {'S'}, [](int) { UseUpDescriptors(); }); });
  EXPECT_CHILD_END(at_save, 4, "Runtime error 004 at open FOO.!01.");
}

// Names that are not plain files are refused without being read or written: a FIFO opened for
// reading would block for ever.
struct NotPlainCase {
  const char* kind;
  std::function<void(const char*)> make;
};

void PrintTo(const NotPlainCase& c, std::ostream* out) {
  *out << c.kind;
}

class NotPlainFileTest : public ScratchDirTest,
                         public ::testing::WithParamInterface<NotPlainCase> {};

TEST_P(NotPlainFileTest, IsRefusedWithAccessDeniedWithoutHanging) {
  const auto make = GetParam().make;
  make("FOO.!01");
  const ChildEnd at_open = RunInChild([] { return RunHooked("FOO", {}); });
  EXPECT_CHILD_END(at_open, 5, "Runtime error 005 at create FOO.!01.");

  std::remove("FOO.!01");
  rmdir("FOO.!01");
  const ChildEnd at_save = RunInChild([make] {
    return RunHooked("FOO", {'S'}, [make](int) {
      std::remove("FOO.!01");
      make("FOO.!01");
    });
  });
  EXPECT_CHILD_END(at_save, 5, "Runtime error 005 at open FOO.!01.");
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, NotPlainFileTest,
    ::testing::Values(NotPlainCase{"Fifo", [](const char* name) { mkfifo(name, 0666); }},
                      NotPlainCase{"Directory", [](const char* name) { mkdir(name, 0777); }},
                      NotPlainCase{"Device", [](const char* name) { symlink("/dev/null", name); }}),
    [](const auto& info) { return std::string(info.param.kind); });

}  // namespace
