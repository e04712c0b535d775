// Undo (U) and redo (R) in the grid, through whole-program runs: what reaches the file, the
// modified mark and the rescue follow the table as undo and redo leave it; a load drops the
// history, a save keeps it.
#include "edit/history.h"

#include <unistd.h>

#include <string>
#include <vector>

#include "console/keys.h"
#include "console/memory/memory.h"
#include "console/services/command_line.h"
#include "screen/layout.h"
#include "tests/support/editing.h"
#include "tests/support/harness.h"
#include "tests/support/keys.h"
#include "track/storage.h"

namespace {

// Texts in all three columns, a carriage return, bytes after a zero and an MH above 99: an undo
// must give back each of them byte for byte.
std::string FooImage() {
  std::string image = NewTrackImage();
  PutField(image, 1, 1, "one");
  PutField(image, 1, 2, "re\rply");
  PutMH(image, 1, 5);
  PutField(image, 2, 1, std::string("AB\0CD", 5));
  PutMH(image, 16, 200);
  return image;
}

class UndoTest : public ScratchDirTest {
 protected:
  void SetUp() override {
    ScratchDirTest::SetUp();
    WriteFileBytes("FOO.!01", FooImage());
  }
};

// The cell editor starts after the text, so the characters of an EditKeys are appended.
TEST_F(UndoTest, UndoAndRedoOverEditsReachTheFileAsTheTableNowStands) {
  const std::string one_x = WithField(FooImage(), 1, 1, "oneX");
  const struct {
    const char* name;
    std::vector<int> keys;  // F10 follows: save and quit
    std::string file;
    int bells;
  } cases[] = {
      {"an edit undone", Script({EditKeys({'X'}), {'u'}}), FooImage(), 0},
      {"undone and redone", Script({EditKeys({'X'}), {'U', 'R'}}), one_x, 0},
      {"two cells, the last undone", Script({EditKeys({'X'}), kRight, EditKeys({'!'}), {'U'}}),
       one_x, 0},
      {"two cells undone, a third U rings",
       Script({EditKeys({'X'}), kRight, EditKeys({'!'}), {'U', 'u', 'u'}}), FooImage(), 1},
      {"both redone in order",
       Script({EditKeys({'X'}), kRight, EditKeys({'!'}), {'U', 'U', 'r', 'r', 'r'}}),
       WithField(one_x, 1, 2, "re\rply!"), 1},
      {"the same cell twice, undone once", Script({EditKeys({'X'}), EditKeys({'Y'}), {'U'}}), one_x,
       0},
      {"R with nothing undone rings", Script({EditKeys({'X'}), {'R'}}), one_x, 1},
      {"R and U on a table never edited ring", {'R', 'U'}, FooImage(), 2},
      {"a new edit drops what could be redone",
       Script({EditKeys({'X'}), {'U'}, EditKeys({'Z'}), {'R'}}),
       WithField(FooImage(), 1, 1, "oneZ"), 1},
      {"the bytes after a zero come back", Script({kDown, EditKeys({'E'}), {'U'}}), FooImage(), 0},
      {"an MH above 99 comes back",
       Script({kUp, kLeft, EditKeys(Script({kHome, {'0', '7'}})), {'U'}}), FooImage(), 0},
      {"an edit that changes nothing is no change to undo",
       Script({EditKeys({'X', kKeyBackspace}), {'U'}}), FooImage(), 1},
      {"u and r typed in a cell are text", EditKeys({'u', 'r'}),
       WithField(FooImage(), 1, 1, "oneur"), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileBytes("FOO.!01", FooImage());
    const ProgramEnded ended = RunSession("FOO", Script({c.keys, kF10}));
    EXPECT_EQ(ended.status, 0) << ended.message;
    EXPECT_EQ(ReadFileBytes("FOO.!01"), c.file);
    EXPECT_EQ(Screen.bells, c.bells);
  }
}

// The undone cell is highlighted and shows what it holds again, wherever the highlight was.
TEST_F(UndoTest, TheHighlightMovesToTheCellUndoneOrRedone) {
  const std::vector<int> keys =
      Script({kUp, kLeft, EditKeys({kKeyBackspace, '3'}), kUp, kRight, {'U', 'R', kKeyEsc}});
  const RecordedSession session = RecordSession("FOO", keys);
  ASSERT_EQ(session.keys_left, 0);
  const std::size_t after_u = keys.size() - 2, after_r = keys.size() - 1;
  EXPECT_EQ(HighlightedCell(session.before_key[after_u - 1]), (GridCell{1, 15}));
  EXPECT_EQ(HighlightedCell(session.before_key[after_u]), (GridCell{3, 16}));
  EXPECT_EQ(ScreenRowBytes(session.before_key[after_u], CellScreenRow(16), 73, 74),
            ScreenRowBytes(session.before_key[0], CellScreenRow(16), 73, 74))
      << "the mark of an MH above 99";
  EXPECT_EQ(HighlightedCell(session.before_key[after_r]), (GridCell{3, 16}));
  EXPECT_EQ(ScreenRowBytes(session.before_key[after_r], CellScreenRow(16), 73, 74), Glyphs("3_"));
}

// S keeps the history; the mark says whether the table differs from the file, after each key.
TEST_F(UndoTest, TheMarkFollowsTheTableThroughSavesAndUndos) {
  const std::string one_x = WithField(FooImage(), 1, 1, "oneX");
  const struct {
    std::vector<int> key;
    bool mark;         // after the key
    std::string file;  // after the key
  } steps[] = {
      {EditKeys({'X'}), true, FooImage()},
      {{'S'}, false, one_x},
      {{'U'}, true, one_x},
      {{'R'}, false, one_x},
      {{'U'}, true, one_x},
      {{'S'}, false, FooImage()},
      {{'R'}, true, FooImage()},
      {{'U'}, false, FooImage()},
      {{'U'}, false, FooImage()},  // the bell: nothing before the load
  };
  std::vector<int> keys;
  std::vector<std::size_t> ends;  // the index of the key after each step
  for (const auto& step : steps) {
    keys.insert(keys.end(), step.key.begin(), step.key.end());
    ends.push_back(keys.size());
  }
  keys.push_back(kKeyEsc);
  std::vector<std::string> files(keys.size() + 1);
  const RecordedSession session = RecordSession(
      "FOO", keys, [&](int keys_read) { files[keys_read] = ReadFileBytes("FOO.!01"); });
  ASSERT_EQ(session.keys_left, 0);
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE("step " + std::to_string(i + 1));
    EXPECT_EQ(MarkShown(session.before_key[ends[i]]), steps[i].mark);
    EXPECT_EQ(files[ends[i]], steps[i].file);
  }
  EXPECT_EQ(Screen.bells, 1);
  EXPECT_EQ(ReadFileBytes("FOO.!01"), FooImage()) << "Esc saves nothing";
}

// A failed save rescues the table as undo left it, and nothing when undo took it back to what
// is on disk.
TEST_F(UndoTest, TheRescueHoldsTheTableAsUndoLeftIt) {
  const struct {
    const char* name;
    std::vector<int> keys;  // S follows, with the file deleted just before it
    bool rescued;
  } cases[] = {
      {"saved, then undone", Script({EditKeys({'X'}), {'S', 'U'}}), true},
      {"saved, edited, undone", Script({EditKeys({'X'}), {'S'}, EditKeys({'Y'}), {'U'}}), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileBytes("FOO.!01", FooImage());
    unlink("FOO~.!01");
    const std::vector<int> keys = Script({c.keys, {'S'}});
    const int save_at = static_cast<int>(keys.size()) - 1;
    const ProgramEnded ended = RunSession("FOO", keys, {}, [&](int keys_read) {
      if (keys_read == save_at) unlink("FOO.!01");
    });
    EXPECT_EQ(ended.status, 2) << ended.message;
    EXPECT_EQ(FileExists("FOO~.!01"), c.rescued);
    if (c.rescued) {
      EXPECT_EQ(ReadFileBytes("FOO~.!01"), FooImage());
    }
  }
}

// Loading a table drops what could be undone: U then rings and changes nothing.
TEST_F(UndoTest, ALoadDropsTheHistory) {
  const std::string one_x = WithField(FooImage(), 1, 1, "oneX");
  const struct {
    const char* name;
    std::vector<int> keys;  // U follows, then F10
    std::string foo;
  } cases[] = {
      {"L and Esc, a reload", Script({EditKeys({'X'}), {'S', 'L', kKeyEsc}}), one_x},
      {"L and Enter on the same number", Script({EditKeys({'X'}), {'S', 'L', kKeyEnter}}), one_x},
      {"L to another link", Script({EditKeys({'X'}), {'L', kKeyBackspace, '2', kKeyEnter}}),
       FooImage()},
      {"F9 and the same file again",
       Script({EditKeys({'X'}), {'S'}, kF9, Typed("FOO"), {kKeyEnter}}), one_x},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileBytes("FOO.!01", FooImage());
    unlink("FOO.!02");
    const ProgramEnded ended = RunSession("FOO", Script({c.keys, {'U'}, kF10}));
    EXPECT_EQ(ended.status, 0) << ended.message;
    EXPECT_EQ(Screen.bells, 1);
    EXPECT_EQ(ReadFileBytes("FOO.!01"), c.foo);
    if (FileExists("FOO.!02")) {
      EXPECT_EQ(ReadFileBytes("FOO.!02"), NewTrackImage());
    }
  }
}

// A full history drops its oldest change: all the others can still be undone, then the bell.
TEST_F(UndoTest, AFullHistoryDropsTheOldestChange) {
  // Each edit replaces the last character, by a and b in turn: one, ona, onb, ona, ...
  std::vector<int> keys;
  for (int i = 0; i <= kHistoryCapacity; ++i)
    keys = Script({keys, EditKeys({kKeyBackspace, i % 2 == 0 ? 'a' : 'b'})});
  keys.insert(keys.end(), kHistoryCapacity, 'U');
  keys = Script({keys, {'U'}, kF10});
  const ProgramEnded ended = RunSession("FOO", keys);
  EXPECT_EQ(ended.status, 0) << ended.message;
  EXPECT_EQ(Screen.bells, 1);
  EXPECT_EQ(ReadFileBytes("FOO.!01"), WithField(FooImage(), 1, 1, "ona"));
}

// In view mode edits are only tried out; undo takes them back on screen, and nothing is written.
TEST_F(UndoTest, ViewModeUndoesTriedOutEdits) {
  ViewOnly = true;
  const std::vector<int> keys = Script({EditKeys({'X'}), {'U', kKeyEsc}});
  const RecordedSession session = RecordSession("FOO", keys);
  ViewOnly = false;
  EXPECT_EQ(session.keys_left, 0);
  EXPECT_TRUE(MarkShown(session.before_key[keys.size() - 2]));
  EXPECT_FALSE(MarkShown(session.before_key[keys.size() - 1]));
  EXPECT_EQ(ScreenRowBytes(session.before_key[keys.size() - 1], CellScreenRow(1), 11, 30),
            Glyphs("one_________________"));
  EXPECT_EQ(Screen.bells, 0);
  EXPECT_EQ(ReadFileBytes("FOO.!01"), FooImage());
}

}  // namespace
