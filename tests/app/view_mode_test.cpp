// View mode (--view): the file is shown and may be edited on screen, but nothing is ever
// created or written: S and F10 ring the bell, a link or a name that cannot be read is not
// opened, and no rescue file is made. (The fault matrix of robust_faults_test has the names that
// cannot be read from the command line and other users' files.)
#include <sys/stat.h>

#include <set>
#include <string>
#include <vector>

#include "console/keys.h"
#include "console/services/command_line.h"
#include "console/services/report.h"
#include "screen/frame.h"
#include "tests/support/editing.h"
#include "tests/support/file_date.h"
#include "tests/support/harness.h"
#include "tests/support/keys.h"
#include "track/disk_file.h"
#include "track/names.h"
#include "track/rescue.h"
#include "track/storage.h"

namespace {

const std::vector<int> kEditZ = EditKeys({'Z'});

std::string FooImage() {
  std::string image = NewTrackImage();
  PutField(image, 1, 1, "alpha");
  return image + std::string(1024, '\x5A');  // a tail, which no save may touch either
}

struct FileState {
  std::string bytes;
  timespec modified{};
  bool operator==(const FileState& other) const {
    return bytes == other.bytes && modified.tv_sec == other.modified.tv_sec &&
           modified.tv_nsec == other.modified.tv_nsec;
  }
};

FileState StateOf(const std::string& path) {
  struct stat status {};
  stat(path.c_str(), &status);
  return FileState{ReadFileBytes(path), status.st_mtim};
}

class ViewModeTest : public ScratchDirTest {
 protected:
  void SetUp() override {
    ScratchDirTest::SetUp();
    WriteFileBytes("FOO.!01", FooImage());
    // No write permission at all: the editing mode could not even open it.
    chmod("FOO.!01", 0444);
    ASSERT_TRUE(SetFileDate("FOO.!01", 2020, 5, 6));
    before_ = StateOf("FOO.!01");
    ViewOnly = true;
  }
  void TearDown() override {
    ViewOnly = false;
    ScratchDirTest::TearDown();
  }
  FileState before_;
};

TEST_F(ViewModeTest, NoKeyWritesOrCreatesAFile) {
  const struct {
    const char* name;
    std::vector<int> keys;
    int bells;
  } cases[] = {
      {"S", {'S', kKeyEsc}, 1},
      {"F10, which still quits", kF10, 1},
      {"an edit, s, S and F10", Script({kEditZ, {'s', 'S'}, kF10}), 3},
      {"an MH edit and Esc", Script({kLeft, {kKeyEnter, '9'}, kF10, {kKeyEsc}}), 0},
      {"an edit and L to a missing link",
       Script({kEditZ, {'L', kKeyBackspace, '2', kKeyEnter, kKeyEsc}}), 1},
      {"L to link 0 and to 99",
       {'L', kKeyBackspace, '0', kKeyEnter, 'L', kKeyBackspace, '9', '9', kKeyEnter, kKeyEsc},
       2},
      {"an edit, L and Esc (a reload)", Script({kEditZ, {'L', kKeyEsc, kKeyEsc}}), 0},
      {"F9 and a missing name, then an empty one",
       Script({kEditZ, kF9, {'N', 'E', 'W', kKeyEnter, kKeyEnter}}), 1},
      {"Ctrl+A, then FOO again and Ctrl+B", Script({{1}, Typed("FOO"), {kKeyEnter, 2}}), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ProgramEnded ended = RunSession("FOO", c.keys);
    EXPECT_EQ(ended.status, 0) << ended.message;
    EXPECT_EQ(Screen.bells, c.bells);
    EXPECT_TRUE(StateOf("FOO.!01") == before_) << "FOO.!01 was written";
    EXPECT_EQ(DirectoryNames(), std::set<std::string>{"FOO.!01"});
    EXPECT_EQ(ExitNotes(), "");
  }
}

// The status line says so from the first screen on; an edit still gets the mark, and keeps it
// through S, since nothing reaches the disk.
TEST_F(ViewModeTest, TheStatusLineSaysReadOnlyAndMarksEditsThatAreNotSaved) {
  // The edit, S, Enter and F9 in the cell, F9 in the grid, Esc at the prompt.
  const std::vector<int> keys = Script({kEditZ, {'S', kKeyEnter}, kF9, kF9, {kKeyEsc}});
  const RecordedSession session = RecordSession("FOO", keys);
  ASSERT_EQ(session.before_key.size(), keys.size());
  auto marked = [](const std::string& words) { return ExpectedStatusLine(words, true); };
  EXPECT_EQ(StatusLineBytes(session.before_key[0]), ExpectedStatusLine(kViewGridWords));
  EXPECT_EQ(StatusLineBytes(session.before_key[4]), marked(kViewGridWords)) << "after the edit";
  EXPECT_EQ(StatusLineBytes(session.before_key[5]),
            marked("READ-ONLY: nothing is written (started with -R)"))
      << "after S";
  EXPECT_EQ(StatusLineBytes(session.before_key[6]),
            marked("OVR  READ-ONLY  F10 keep  F9 drop  Enter as \xAE  Esc as \x1B"))
      << "in the cell editor";
  EXPECT_EQ(StatusLineBytes(session.before_key.back()),
            ExpectedStatusLine("READ-ONLY  Type a track file name  Enter open  Esc quit"))
      << "at the prompt after F9";
}

// L to a link that cannot be read keeps the current link, its header values and the table with
// its edit; a link that can be read is opened.
TEST_F(ViewModeTest, ALinkThatCannotBeReadIsNotOpened) {
  std::string second = NewTrackImage();
  PutField(second, 1, 1, "second");
  WriteFileBytes("FOO.!02", second);
  chmod("FOO.!02", 0444);
  const std::vector<int> keys = Script({kEditZ,
                                        {'L', kKeyBackspace, '3', kKeyEnter},
                                        {'L', kKeyBackspace, '2', kKeyEnter},
                                        {kKeyEsc}});
  const RecordedSession session = RecordSession("FOO", keys);
  ASSERT_EQ(session.before_key.size(), keys.size());
  const ConsoleScreen& stayed = session.before_key[8];
  EXPECT_EQ(stayed.bells, 1);
  EXPECT_EQ(ScreenRowBytes(stayed, kFileNameRow, kLinkValueColumn, kLinkValueColumn + 1), "1 ");
  EXPECT_EQ(ScreenRowBytes(stayed, CellScreenRow(1), CellScreenColumn(1), 16), "alphaZ");
  EXPECT_EQ(stayed.cells[kStatusRow - 1][kModifiedMarkColumn - 1].glyph, kModifiedMark);
  const ConsoleScreen& opened = session.before_key.back();
  EXPECT_EQ(opened.bells, 1);
  EXPECT_EQ(ScreenRowBytes(opened, kFileNameRow, kLinkValueColumn, kLinkValueColumn + 1), "2 ");
  EXPECT_EQ(ScreenRowBytes(opened, CellScreenRow(1), CellScreenColumn(1), 16), "second");
  EXPECT_EQ(opened.cells[kStatusRow - 1][kModifiedMarkColumn - 1].glyph, ' ');
  EXPECT_EQ(session.ended.status, 0);
  EXPECT_FALSE(FileExists("FOO.!03"));
}

// A name typed at the prompt whose file cannot be read rings the bell and the prompt starts
// again, empty, with why on the status line until the first key; letter case is looked up as
// always.
TEST_F(ViewModeTest, ATypedNameThatCannotBeReadIsAskedForAgain) {
  mkdir("DIR.!01", 0755);
  const std::vector<int> keys = Script(
      {Typed("NEW"), {kKeyEnter}, Typed("dir"), {kKeyEnter}, Typed("foo"), {kKeyEnter, kKeyEsc}});
  const RecordedSession session = RecordSession("", keys);
  ASSERT_EQ(session.before_key.size(), keys.size());
  for (std::size_t after : {std::size_t{4}, std::size_t{8}}) {
    const ConsoleScreen& again = session.before_key[after];
    EXPECT_EQ(again.cursor_column, kFileValueColumn) << "key " << after;
    EXPECT_EQ(again.cursor_row, kFileNameRow);
    EXPECT_EQ(ScreenRowBytes(again, kFileNameRow, kFileValueColumn, kFileValueColumn + 11),
              Glyphs("____________"));
  }
  EXPECT_EQ(StatusLineBytes(session.before_key[4]),
            ExpectedStatusLine("NEW.!01: file not found; view mode creates nothing"));
  EXPECT_EQ(StatusLineBytes(session.before_key[8]),
            ExpectedStatusLine("DIR.!01: access denied (is a directory)"));
  // The first key typed puts the prompt's words back, and is typed in the prompt's colours.
  const ConsoleScreen& typing = session.before_key[5];
  EXPECT_EQ(StatusLineBytes(typing),
            ExpectedStatusLine("READ-ONLY  Type a track file name  Enter open  Esc quit"));
  const ScreenCell& typed = typing.cells[kFileNameRow - 1][kFileValueColumn - 1];
  EXPECT_EQ(typed.glyph, 'd');
  EXPECT_EQ(+typed.foreground, kGreen);
  EXPECT_EQ(+typed.background, kBlack);
  EXPECT_EQ(typing.cursor_column, kFileValueColumn + 1);
  EXPECT_EQ(session.before_key[8].bells, 2);
  EXPECT_EQ(ScreenRowBytes(session.before_key.back(), CellScreenRow(1), CellScreenColumn(1), 15),
            "alpha");
  EXPECT_EQ(session.ended.status, 0);
  EXPECT_EQ(DirectoryNames(), (std::set<std::string>{"DIR.!01", "FOO.!01"}));
}

// What a signal or a crash would do with the edited table: in view mode, nothing.
TEST_F(ViewModeTest, EditsAreNeverRescued) {
  bool rescued = true;
  bool unsaved = false;
  const std::vector<int> keys = Script({kEditZ, {kKeyEsc}});
  RunSession("FOO", keys, {}, [&](int keys_read) {
    if (keys_read + 1 != static_cast<int>(keys.size())) return;
    unsaved = TableHasUnsavedEdits();
    rescued = RescueUnsavedEdits();
  });
  EXPECT_TRUE(unsaved);
  EXPECT_FALSE(rescued);
  EXPECT_EQ(ExitNotes(), "");
  EXPECT_EQ(DirectoryNames(), std::set<std::string>{"FOO.!01"});
}

}  // namespace
