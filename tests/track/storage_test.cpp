// Loading, creating and saving track files, the table display, the rescue file's name and
// contents, and the table write that other commands share, through whole sessions in real scratch
// directories. Each way a file step fails, with its status, report and the files it leaves, is a
// row of the fault matrix in robust_faults_test.cpp; the tests here that need a changed process
// (resource limits, a second instance) run in a forked child so the test process keeps its own.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>

#include "app/driver.h"
#include "console/forced_exit.h"
#include "console/keys.h"
#include "console/services/command_line.h"
#include "console/services/file_errors.h"
#include "console/services/files.h"
#include "console/services/paths.h"
#include "console/services/report.h"
#include "console/services/unnamed_file.h"
#include "tests/support/harness.h"
#include "tests/support/keys.h"
#include "track/image_write.h"

namespace {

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

// FilledImage with "Z" typed into cell (1,1).
std::string EditedImage() {
  std::string image = FilledImage();
  PutField(image, 1, 1, "Z");
  return image;
}

// Enter, "Z", F10 (the cell keeps it), then S: the save meets the table with an unsaved edit.
const std::vector<int> kEditAndSave = Script({EditKeys({'Z'}), {'S'}});
constexpr int kSaveKey = 4;

// A hook that acts once, just before the key at position key (the S of kEditAndSave) is read.
std::function<void(int)> BeforeTheSave(std::function<void()> act, int key = kSaveKey) {
  return [act = std::move(act), key](int keys_read) {
    if (keys_read == key) act();
  };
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

// The rescue holds the table as it was when the save failed and, while the file is still the one
// loaded, the file's bytes after the table; it goes to the first free name of BASE~.EXT,
// BASE~.EXT.1, ..., never over an entry that is there.
struct RescueNameCase {
  const char* label;
  std::vector<std::string> taken;  // made before the session, each left as it was
  std::string rescue;
};

void PrintTo(const RescueNameCase& c, std::ostream* out) {
  *out << c.label;
}

class RescueFileTest : public ScratchDirTest,
                       public ::testing::WithParamInterface<RescueNameCase> {};

TEST_P(RescueFileTest, HoldsTheTableAndTheTailUnderTheFirstFreeName) {
  const std::string tail = TailBytes(1024);
  WriteFileBytes("FOO.!01", FilledImage() + tail);
  ASSERT_EQ(chmod("FOO.!01", 0640), 0);
  for (const std::string& taken : GetParam().taken) {
    if (taken.back() == '@') {
      ASSERT_EQ(symlink("nowhere", taken.substr(0, taken.size() - 1).c_str()), 0);
    } else {
      WriteFileBytes(taken, "taken");
    }
  }

  const ProgramEnded ended =
      RunHooked("FOO", kEditAndSave, BeforeTheSave([] { chmod("FOO.!01", 0440); }));
  EXPECT_EQ(ended.status, 5);
  EXPECT_EQ(ReadFileBytes("FOO.!01"), FilledImage() + tail);
  EXPECT_EQ(ReadFileBytes(GetParam().rescue), EditedImage() + tail);
  EXPECT_EQ(ExitNotes(),
            "quorvax: unsaved edits of FOO.!01 written to " + GetParam().rescue + "\n");
  struct stat status;
  ASSERT_EQ(stat(GetParam().rescue.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777 & ~0640u, 0u) << "the rescue is no more open than the file";
  EXPECT_EQ(status.st_mode & 0600, 0600u);
  for (const std::string& taken : GetParam().taken) {
    if (taken.back() == '@') {
      EXPECT_FALSE(std::filesystem::exists(taken.substr(0, taken.size() - 1)))
          << "a dangling link is not followed";
    } else {
      EXPECT_EQ(ReadFileBytes(taken), "taken");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Names, RescueFileTest,
                         ::testing::Values(RescueNameCase{"Free", {}, "FOO~.!01"},
                                           RescueNameCase{"Taken", {"FOO~.!01"}, "FOO~.!01.1"},
                                           RescueNameCase{"TakenTwiceOnceByALink",
                                                          {"FOO~.!01", "FOO~.!01.1@"},
                                                          "FOO~.!01.2"}),
                         [](const auto& info) { return std::string(info.param.label); });

// A rescue that a signal, a hang-up or a crash sets off while a cell editor is open takes the
// edit typed there as if it had been kept, and its note says so; an open cell that changes
// nothing adds nothing, and an edit dropped with F9 is gone. The rescue is what the terminal
// backend's signal exit calls; here it runs just before the key after `before`.
struct OpenEditCase {
  const char* label;
  std::vector<int> before;  // the keys up to the rescue
  std::vector<int> after;   // the keys from it to the end of the program
  std::optional<std::string> rescue;
  std::string notes;
};

void PrintTo(const OpenEditCase& c, std::ostream* out) {
  *out << c.label;
}

class OpenEditRescueTest : public ScratchDirTest,
                           public ::testing::WithParamInterface<OpenEditCase> {};

TEST_P(OpenEditRescueTest, TakesTheOpenEditAsIfKept) {
  const OpenEditCase& c = GetParam();
  WriteFileBytes("FOO.!01", FilledImage());
  const ProgramEnded ended = RunHooked("FOO", Script({c.before, c.after}), [&c](int keys_read) {
    if (keys_read == static_cast<int>(c.before.size())) SaveUnsavedWorkBeforeForcedExit();
  });
  EXPECT_EQ(ended.status, 0) << ended.message;
  EXPECT_EQ(ReadFileBytes("FOO.!01"), FilledImage());
  if (c.rescue) {
    EXPECT_EQ(ReadFileBytes("FOO~.!01"), *c.rescue);
  } else {
    EXPECT_FALSE(FileExists("FOO~.!01"));
  }
  EXPECT_EQ(ExitNotes(), c.notes);
}

std::string FilledWithMH(int entry, unsigned char mh) {
  std::string image = FilledImage();
  PutMH(image, entry, mh);
  return image;
}

const std::string kRescueNote = "quorvax: unsaved edits of FOO.!01 written to FOO~.!01";

INSTANTIATE_TEST_SUITE_P(
    Edits, OpenEditRescueTest,
    ::testing::Values(
        OpenEditCase{"TrackStringTypedNotKept",
                     {kKeyEnter, 'Z'},
                     Script({Ext(kScanF10), {kKeyEsc}}),
                     EditedImage(),
                     kRescueNote + " (with the edit still open in the Track String of entry 1, "
                                   "as if it had been kept)\n"},
        // The MH cell of entry 2 shows "42"; a 7 typed over its last digit gives 47.
        OpenEditCase{"MHTypedNotKept", Script({Ext(kScanDown), Ext(kScanLeft), {kKeyEnter, '7'}}),
                     Script({Ext(kScanF9), {kKeyEsc}}), FilledWithMH(2, 47),
                     kRescueNote + " (with the edit still open in the MH of entry 2, as if it "
                                   "had been kept)\n"},
        OpenEditCase{"NothingTypedAfterAnEditKept",
                     Script({{kKeyEnter, 'Z'}, Ext(kScanF10), Ext(kScanDown), {kKeyEnter}}),
                     Script({Ext(kScanF9), {kKeyEsc}}), EditedImage(), kRescueNote + "\n"},
        OpenEditCase{"NothingTypedNothingEdited",
                     {kKeyEnter},
                     Script({Ext(kScanF9), {kKeyEsc}}),
                     std::nullopt,
                     ""},
        OpenEditCase{"DroppedWithF9",
                     Script({{kKeyEnter, 'Z'}, Ext(kScanF9)}),
                     {kKeyEsc},
                     std::nullopt,
                     ""}),
    [](const auto& info) { return std::string(info.param.label); });

// A file written under no name, or where the file system cannot do that under a hidden
// temporary one, is seen under its name only once it is given one, and never over an entry.
class UnnamedFileTest : public ScratchDirTest, public ::testing::WithParamInterface<bool> {};

std::vector<std::string> Entries(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST_P(UnnamedFileTest, IsNamedOnlyWhenTheNameIsFreeAndLeavesNothingWhenClosedUnnamed) {
  const bool anonymous = GetParam();
  std::filesystem::create_directory("dir");
  WriteFileBytes("dir/TAKEN", "taken");
  UnnamedFile file;
  ASSERT_EQ(CreateUnnamedFile("dir/NAME", 0644, anonymous, file).code, kFileOk);
  EXPECT_EQ(file.hidden, !anonymous);
  ASSERT_EQ(WriteFileAt(file.file, 0, "whole", 5).code, kFileOk);
  const std::vector<std::string> before_naming =
      anonymous ? std::vector<std::string>{"TAKEN"}
                : std::vector<std::string>{".NAME." + std::to_string(getpid()) + ".part", "TAKEN"};
  EXPECT_EQ(Entries("dir"), before_naming);

  EXPECT_TRUE(NameTaken(NameUnnamedFile(file, "dir/TAKEN")));
  EXPECT_EQ(ReadFileBytes("dir/TAKEN"), "taken");
  ASSERT_EQ(NameUnnamedFile(file, "dir/NAME").code, kFileOk);
  CloseUnnamedFile(file);
  EXPECT_EQ(Entries("dir"), (std::vector<std::string>{"NAME", "TAKEN"}));
  EXPECT_EQ(ReadFileBytes("dir/NAME"), "whole");

  UnnamedFile dropped;
  ASSERT_EQ(CreateUnnamedFile("dir/OTHER", 0644, anonymous, dropped).code, kFileOk);
  CloseUnnamedFile(dropped);
  EXPECT_EQ(Entries("dir"), (std::vector<std::string>{"NAME", "TAKEN"}));
}

INSTANTIATE_TEST_SUITE_P(Ways, UnnamedFileTest, ::testing::Bool(), [](const auto& info) {
  return std::string(info.param ? "Anonymous" : "HiddenTemporary");
});

// A process killed between making a rescue's hidden temporary and renaming it (only where the
// file system cannot make unnamed files) leaves ".FOO~.!01.PID.part" behind. The next pass in
// that directory removes it once its process is gone and it has been left a minute; nothing
// else goes, and view mode removes nothing.
void MakeOld(const std::string& name) {
  const timespec old[2] = {{time(nullptr) - 120, 0}, {time(nullptr) - 120, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, name.c_str(), old, AT_SYMLINK_NOFOLLOW), 0) << name;
}

// The hidden temporary of a rescue in a process that was then killed: its name, with the id of
// that process, which is gone.
std::string HiddenTemporaryOfAKilledRescue() {
  int report[2];
  if (pipe(report) != 0) return "";
  const pid_t child = fork();
  if (child == 0) {
    UnnamedFile file;
    CreateUnnamedFile("FOO~.!01", 0644, /*anonymous=*/false, file);
    const ssize_t ignored = write(report[1], file.temporary, std::strlen(file.temporary));
    (void)ignored;
    _exit(0);  // as SIGKILL would: nothing closed or named
  }
  close(report[1]);
  char name[256] = {};
  const ssize_t count = read(report[0], name, sizeof name - 1);
  close(report[0]);
  waitpid(child, nullptr, 0);
  return count > 0 ? std::string(name, static_cast<std::size_t>(count)) : "";
}

TEST_F(TrackStorageTest, APassRemovesTheHiddenTemporariesOfKilledRescues) {
  for (const bool view : {false, true}) {
    SCOPED_TRACE(view ? "in view mode" : "editing");
    EmptyScratchDir();
    WriteFileBytes("FOO.!01", FilledImage());
    const std::string stale = HiddenTemporaryOfAKilledRescue();
    ASSERT_FALSE(stale.empty());
    const std::string without_end = stale.substr(0, stale.size() - std::strlen(".part"));
    const std::string gone = without_end.substr(without_end.rfind('.') + 1);  // its process id
    const std::string second = ".FOO~.!01." + gone + "-1.part";
    const std::string fresh = ".FOO~.!02." + gone + ".part";
    const std::string alive = ".FOO~.!01.1.part";  // process 1 is always there
    const std::string foreign = ".notes." + gone + ".part";
    const std::string directory = ".BAR~.!01." + gone + ".part";
    for (const std::string& name : {second, fresh, alive, foreign}) WriteFileBytes(name, "x");
    std::filesystem::create_directory(directory);
    for (const std::string& name : {stale, second, alive, foreign, directory}) MakeOld(name);

    ViewOnly = view;
    const ProgramEnded ended = RunSession("FOO", {kKeyEsc});
    ViewOnly = false;
    EXPECT_EQ(ended.status, 0);
    EXPECT_EQ(FileExists(stale), view) << stale;
    EXPECT_EQ(FileExists(second), view) << second;
    for (const std::string& kept : {fresh, alive, foreign, directory, std::string("FOO.!01")})
      EXPECT_TRUE(std::filesystem::exists(kept)) << kept;
  }
}

TEST_F(TrackStorageTest, ARescueGoesBesideTheFileInItsDirectory) {
  std::filesystem::create_directory("data");
  WriteFileBytes("data/FOO.!01", FilledImage());
  const ProgramEnded ended =
      RunHooked("data/FOO", kEditAndSave, BeforeTheSave([] { std::remove("data/FOO.!01"); }));
  EXPECT_EQ(ended.status, 2);
  EXPECT_EQ(ReadFileBytes("data/FOO~.!01"), EditedImage());
  EXPECT_EQ(ExitNotes(), "quorvax: unsaved edits of data/FOO.!01 written to data/FOO~.!01\n");
}

// When the file under the name is no longer the one loaded (another file, another link, or the
// same file written by someone else), the save writes nothing and the edits go to the rescue,
// which then holds the table alone: the bytes after it belong to a file that changed.
struct ChangedOnDiskCase {
  const char* label;
  std::function<void()> change;
  std::string after;  // what the file holds after the change, and still after the save
};

void PrintTo(const ChangedOnDiskCase& c, std::ostream* out) {
  *out << c.label;
}

class ChangedOnDiskTest : public ScratchDirTest,
                          public ::testing::WithParamInterface<ChangedOnDiskCase> {};

std::string OtherImage() {
  std::string image = NewTrackImage();
  PutField(image, 5, 2, "another program's table");
  return image;
}

TEST_P(ChangedOnDiskTest, TheSaveWritesNothingAndRescuesTheEdits) {
  const std::string tail = TailBytes(300);
  WriteFileBytes("FOO.!01", FilledImage() + tail);
  WriteFileBytes("OTHER", OtherImage() + tail);
  const ProgramEnded ended = RunHooked("FOO", kEditAndSave, BeforeTheSave(GetParam().change));
  EXPECT_EQ(ended.status, 5);
  EXPECT_EQ(ended.message, "Runtime error 005 at open FOO.!01 (changed on disk).");
  EXPECT_EQ(ReadFileBytes("FOO.!01"), GetParam().after);
  EXPECT_EQ(ReadFileBytes("OTHER"), OtherImage() + tail);
  EXPECT_EQ(ReadFileBytes("FOO~.!01"), EditedImage());
}

// Bytes added after the table with the time stamp put back, as a copy that keeps times may do:
// only the size tells.
void GrowUnderTheSameTimeStamp() {
  struct stat before;
  ASSERT_EQ(stat("FOO.!01", &before), 0);
  const std::string grown = ReadFileBytes("FOO.!01") + "more";
  WriteFileBytes("FOO.!01", grown);
  const timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, "FOO.!01", times, 0), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ChangedOnDiskTest,
    ::testing::Values(ChangedOnDiskCase{"ReplacedByARename",
                                        [] {
                                          std::filesystem::copy_file("OTHER", "NEW");
                                          std::filesystem::rename("NEW", "FOO.!01");
                                        },
                                        OtherImage() + TailBytes(300)},
                      ChangedOnDiskCase{"SwappedForALinkToAnotherFile",
                                        [] {
                                          std::filesystem::remove("FOO.!01");
                                          std::filesystem::create_symlink("OTHER", "FOO.!01");
                                        },
                                        OtherImage() + TailBytes(300)},
                      ChangedOnDiskCase{"WrittenInPlace",
                                        [] {
                                          // Same inode and size; the time stamp may not have moved
                                          // on.
                                          const std::string other = OtherImage();
                                          const int file = open("FOO.!01", O_WRONLY);
                                          ASSERT_EQ(pwrite(file, other.data(), other.size(), 0),
                                                    976);
                                          close(file);
                                        },
                                        OtherImage() + TailBytes(300)},
                      ChangedOnDiskCase{"GrownUnderTheSameTimeStamp", GrowUnderTheSameTimeStamp,
                                        FilledImage() + TailBytes(300) + "more"}),
    [](const auto& info) { return std::string(info.param.label); });

// Two instances on one file: the second to save finds the first one's save on disk and keeps it.
TEST_F(TrackStorageTest, OfTwoInstancesTheLaterSaveDoesNotOverwriteTheEarlierOne) {
  WriteFileBytes("FOO.!01", FilledImage());
  std::string first_instance = FilledImage();
  PutField(first_instance, 16, 1, "FIRST");
  const ProgramEnded second = RunHooked(
      "FOO", kEditAndSave, BeforeTheSave([] {
        // The first instance runs as a process of its own.
        const ChildEnd first = RunInChild([] {
          return RunHooked(
              "FOO",
              Script({Ext(kScanUp), {kKeyEnter}, Typed("FIRST"), Ext(kScanF10), Ext(kScanF10)}));
        });
        EXPECT_EQ(first.status, 0);
      }));
  EXPECT_EQ(second.status, 5);
  EXPECT_EQ(ReadFileBytes("FOO.!01"), first_instance);
  EXPECT_EQ(ReadFileBytes("FOO~.!01"), EditedImage());
}

// A save holds the file from its check to its sync, against every other copy of the program. A
// copy that finds it held waits a second for it: it saves when the other lets go within that
// time, and otherwise writes nothing and rescues the edits.
struct HeldFileCase {
  const char* label;
  int held_milliseconds;  // how long another process holds the file once the save starts
  int status;             // after kEditAndSave and Esc
  std::string file;       // what FOO.!01 holds afterwards
  std::optional<std::string> rescue;
};

// Holds FOO.!01 locked in a child process of its own; returns once it is held.
pid_t HoldFileInChild(int milliseconds) {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    const int file = open("FOO.!01", O_RDWR);
    const bool locked = file >= 0 && flock(file, LOCK_EX) == 0;
    const ssize_t ignored = write(ready[1], locked ? "y" : "n", 1);
    (void)ignored;
    usleep(static_cast<useconds_t>(milliseconds) * 1000);
    _exit(0);
  }
  close(ready[1]);
  char answer = 'n';
  const ssize_t count = read(ready[0], &answer, 1);
  close(ready[0]);
  EXPECT_TRUE(count == 1 && answer == 'y') << "the child could not lock the file";
  return child;
}

TEST_F(TrackStorageTest, ASaveWaitsBrieflyForAnotherCopyThatHoldsTheFile) {
  const HeldFileCase cases[] = {
      {"let go after 0.3 s", 300, 0, EditedImage(), std::nullopt},
      {"held for 1.5 s", 1500, 5, FilledImage(), EditedImage()},
  };
  for (const HeldFileCase& c : cases) {
    SCOPED_TRACE(c.label);
    std::filesystem::remove("FOO~.!01");
    WriteFileBytes("FOO.!01", FilledImage());
    pid_t holder = -1;
    const ProgramEnded ended =
        RunSession("FOO", Script({kEditAndSave, {kKeyEsc}}), {},
                   BeforeTheSave([&] { holder = HoldFileInChild(c.held_milliseconds); }));
    waitpid(holder, nullptr, 0);
    EXPECT_EQ(ended.status, c.status);
    EXPECT_EQ(ended.message,
              c.status == 0 ? "" : "Runtime error 005 at open FOO.!01 (changed on disk).");
    EXPECT_EQ(ReadFileBytes("FOO.!01"), c.file);
    if (c.rescue) {
      EXPECT_EQ(ReadFileBytes("FOO~.!01"), *c.rescue);
    } else {
      EXPECT_FALSE(FileExists("FOO~.!01"));
    }
  }
}

TEST_F(TrackStorageTest, ALinkToAFileIsFollowedForLoadingAndSaving) {
  std::filesystem::create_directory("real");
  WriteFileBytes("real/FOO.!01", FilledImage());
  std::filesystem::create_symlink("real/FOO.!01", "FOO.!01");
  std::filesystem::create_symlink("FOO.!01", "FOO.!02");  // a link to the link
  for (const char* name : {"FOO.!01", "FOO.!02"}) {
    SCOPED_TRACE(name);
    WriteFileBytes("real/FOO.!01", FilledImage());
    const ProgramEnded ended = RunSession(name, Script({kEditAndSave, {kKeyEsc}}));
    EXPECT_EQ(ended.status, 0);
    EXPECT_EQ(ReadFileBytes("real/FOO.!01"), EditedImage());
    EXPECT_TRUE(std::filesystem::is_symlink(name));
  }
}

// Creation never goes through a link: a dangling one stops the program and creates nothing,
// wherever it points.
TEST_F(TrackStorageTest, ADanglingLinkIsNeverCreatedThrough) {
  std::filesystem::create_directory("elsewhere");
  for (const char* target : {"elsewhere/NEW", "missing/NEW", "NEW"}) {
    SCOPED_TRACE(target);
    std::filesystem::create_symlink(target, "FOO.!01");
    const ProgramEnded ended = RunSession("FOO", {});
    EXPECT_EQ(ended.status, 5);
    EXPECT_EQ(ended.message, "Runtime error 005 at create FOO.!01.");
    EXPECT_FALSE(FileExists(target));
    EXPECT_TRUE(std::filesystem::is_symlink("FOO.!01"));
    std::filesystem::remove("FOO.!01");
  }
}

// A save writes over the file in place: its inode, its other names and its permissions stay.
TEST_F(TrackStorageTest, SavingKeepsTheFilesInodeLinksAndPermissions) {
  WriteFileBytes("FOO.!01", FilledImage());
  ASSERT_EQ(chmod("FOO.!01", 0604), 0);
  ASSERT_EQ(link("FOO.!01", "SECOND"), 0);
  struct stat before;
  ASSERT_EQ(stat("FOO.!01", &before), 0);

  const ProgramEnded ended = RunSession("FOO", Script({kEditAndSave, {kKeyEsc}}));
  EXPECT_EQ(ended.status, 0);
  struct stat after;
  ASSERT_EQ(stat("FOO.!01", &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_nlink, 2u);
  EXPECT_EQ(after.st_mode & 07777, 0604u);
  EXPECT_EQ(ReadFileBytes("SECOND"), EditedImage());
}

// The limit makes the write store 500 of 976 bytes. The default action of the signal a write
// past the limit raises would end the child, so the file service must ignore it itself.
void LimitFileSize() {
  std::signal(SIGXFSZ, SIG_DFL);
  const rlimit limit{500, 500};
  setrlimit(RLIMIT_FSIZE, &limit);
}

// The write that other commands share with the save, for a name taken as it is: no screen, no
// expected state, a missing file created.
struct ImageWriteCase {
  const char* label;
  std::string name;
  std::function<void()> prepare;
  int code;
  const char* step;
  std::optional<std::string> after;  // the bytes under the name afterwards; nullopt: no entry
};

TEST_F(TrackStorageTest, WriteTableImageWritesOverTheStartOrCreatesTheFile) {
  TrackTableImage image;
  const std::string edited = EditedImage();
  std::memcpy(&image, edited.data(), sizeof image);
  const std::string tail = TailBytes(500);
  const ImageWriteCase cases[] = {
      {"a missing file", "FOO.!01", [] {}, kFileOk, "", edited},
      {"a longer file", "FOO.!01", [&] { WriteFileBytes("FOO.!01", FilledImage() + tail); },
       kFileOk, "", edited + tail},
      {"a shorter file, which is no track file", "FOO.!01",
       [] { WriteFileBytes("FOO.!01", "short"); }, kReadFault, "read", "short"},
      {"an empty file", "FOO.!01", [] { WriteFileBytes("FOO.!01", ""); }, kReadFault, "read", ""},
      {"a dangling link", "FOO.!01", [] { ASSERT_EQ(symlink("NEW", "FOO.!01"), 0); }, kAccessDenied,
       "create", std::nullopt},
      {"a directory", "FOO.!01", [] { mkdir("FOO.!01", 0755); }, kAccessDenied, "open",
       std::nullopt},
      {"a file without write bits", "FOO.!01",
       [] {
         WriteFileBytes("FOO.!01", "kept");
         chmod("FOO.!01", 0444);
       },
       kAccessDenied, "open", "kept"},
      {"a missing directory", "nodir/FOO.!01", [] {}, kPathNotFound, "open", std::nullopt},
  };
  for (const ImageWriteCase& c : cases) {
    SCOPED_TRACE(c.label);
    EmptyScratchDir();
    c.prepare();
    const ImageWriteResult result = WriteTableImage(c.name, image, nullptr);
    EXPECT_EQ(result.outcome.code, c.code);
    EXPECT_STREQ(result.step, c.step);
    if (!c.after) {
      EXPECT_FALSE(std::filesystem::is_regular_file(c.name));
      EXPECT_FALSE(FileExists("NEW"));
    } else {
      EXPECT_EQ(ReadFileBytes(c.name), *c.after);
    }
  }
}

// A write that fails part way leaves the file as it was, its bytes after the table included.
TEST_F(TrackStorageTest, WriteTableImagePutsTheFileBackAfterAShortWrite) {
  const std::string file = FilledImage() + TailBytes(100);
  WriteFileBytes("FOO.!01", file);
  const ChildEnd end = RunInChild([] {
    LimitFileSize();
    TrackTableImage image;
    std::memset(&image, 'x', sizeof image);
    const ImageWriteResult result = WriteTableImage("FOO.!01", image, nullptr);
    return ProgramEnded{result.outcome.code, result.step};
  });
  EXPECT_CHILD_END(end, kWriteFault, "write");
  EXPECT_EQ(ReadFileBytes("FOO.!01"), file);
}

}  // namespace
