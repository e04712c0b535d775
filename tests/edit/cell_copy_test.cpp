// Copy, cut and paste of a cell and the moves of an entry in the grid, through whole-program
// runs: what reaches the file, what goes to the clipboard, what one undo takes back, and what view
// mode refuses.
#include "edit/cell_copy.h"

#include <cstring>
#include <string>
#include <vector>

#include "console/keys.h"
#include "console/memory/memory.h"
#include "console/services/command_line.h"
#include "screen/layout.h"
#include "tests/support/editing.h"
#include "tests/support/harness.h"
#include "tests/support/keys.h"
#include "tests/support/session_watch.h"

namespace {

// One-key vectors, so that Script can join them with the other key constants.
const std::vector<int> kPaste = {kKeyCtrlU}, kCut = {kKeyCtrlK};

// Exactly 40 characters, a full Reply String. A Track String takes 20, so pasted there it becomes
// "a reply of forty cha".
const std::string kLongReply = "a reply of forty characters, all of it!!";

// Texts in all three columns, a carriage return, bytes after a zero and MH values above 99.
std::string FooImage() {
  std::string image = NewTrackImage();
  PutField(image, 1, 1, "alpha");
  PutField(image, 1, 2, "H\rI");
  PutMH(image, 1, 7);
  PutField(image, 2, 1, std::string("AB\0CD", 5));
  // The explicit length keeps the zero and the "CD" behind it; built from the literal alone, the
  // string would end at "AB". Those hidden bytes show whether an undo or a move restores the whole
  // field or just its visible text.
  PutField(image, 2, 2, kLongReply);
  // Three digits where an MH cell has room for two, so the value and what a paste into MH can hold
  // differ.
  PutMH(image, 2, 200);
  PutField(image, 3, 2, "a1b2c3");
  PutMH(image, 3, 42);
  return image;
}

// The image with the two entries' 61 bytes changed places.
std::string Swapped(std::string image, int a, int b) {
  // Entries are numbered from 1 and lie end to end, so entry 2 starts at offset 61. Both
  // replacements keep the length, which leaves the second offset valid after the first.
  const std::size_t size = 61;
  const std::string first = image.substr((a - 1) * size, size);
  image.replace((a - 1) * size, size, image.substr((b - 1) * size, size));
  image.replace((b - 1) * size, size, first);
  return image;
}

class CellCopyTest : public ScratchDirTest {
 protected:
  void SetUp() override {
    ScratchDirTest::SetUp();
    WriteFileBytes("FOO.!01", FooImage());
  }
  void TearDown() override {
    // ViewOnly is a global that outlives the test, so it is cleared here too, in case a test ends
    // before clearing it itself.
    ViewOnly = false;
    ScratchDirTest::TearDown();
  }
};

// The copy keeps the full text and each destination cuts it to fit. In the MH case 200 is copied,
// the MH cell of row 3 takes "20", and the Reply String beside it still gets "200" from the same
// copy.
TEST_F(CellCopyTest, CopyCutAndPasteReachTheFileAndUndoTakesEachBackInOneStep) {
  const struct {
    const char* name;
    std::vector<int> keys;  // F10 follows: save and quit
    std::string file;
    // Every offer in order, one for each copy or cut, so two copies of the same cell are listed
    // twice. An empty list means nothing was offered, which differs from one offer of an empty
    // text.
    std::vector<std::string> clipboard;
    int bells;
  } cases[] = {
      {"Ctrl+Ins, then Ctrl+U in the cell below",
       Script({kCtrlIns, kDown, kPaste}),
       WithField(FooImage(), 2, 1, "alpha"),
       {"alpha"},
       0},
      {"Alt+6 copies too",
       Script({kAlt6, kDown, kDown, kPaste}),
       WithField(FooImage(), 3, 1, "alpha"),
       {"alpha"},
       0},
      {"a copy changes nothing", Script({kCtrlIns, kAlt6}), FooImage(), {"alpha", "alpha"}, 0},
      {"Shift+Del empties the cell and copies it",
       kShiftDel,
       WithField(FooImage(), 1, 1, ""),
       {"alpha"},
       0},
      {"Ctrl+K on an MH cell stores 0", Script({kLeft, kCut}), WithMH(FooImage(), 1, 0), {"7"}, 0},
      {"a cut and its paste move a text",
       Script({kCut, kDown, kDown, kPaste}),
       WithField(WithField(FooImage(), 1, 1, ""), 3, 1, "alpha"),
       {"alpha"},
       0},
      {"a Reply String of 40 into a Track String keeps 20",
       Script({kDown, kRight, kCtrlIns, kLeft, kPaste}),
       WithField(FooImage(), 2, 1, kLongReply.substr(0, 20)),
       {kLongReply},
       0},
      {"a text into MH keeps its first two digits",
       Script({kDown, kDown, kRight, kCtrlIns, kRight, kPaste}),
       WithMH(FooImage(), 3, 12),
       {"a1b2c3"},
       0},
      {"an MH above 99 copies its value; MH takes 20 of it",
       Script({kDown, kLeft, kCtrlIns, kDown, kPaste, kLeft, kPaste}),
       WithField(WithMH(FooImage(), 3, 20), 3, 2, "200"),
       {"200"},
       0},
      {"a carriage return stays 13; the clipboard gets \xAE",
       Script({kRight, kCtrlIns, kDown, kDown, kPaste}),
       WithField(FooImage(), 3, 2, "H\rI"),
       {"H\xAEI"},
       0},
      {"a cut cell's bytes after its zero come back with one undo",
       Script({kDown, kCut, {'U'}}),
       FooImage(),
       {"AB"},
       0},
      {"undo of a paste, then redo",
       Script({kCtrlIns, kDown, kPaste, {'U', 'R'}}),
       WithField(FooImage(), 2, 1, "alpha"),
       {"alpha"},
       0},
      {"one undo takes one paste back",
       Script({kCtrlIns, kDown, kPaste, kDown, kPaste, {'U'}}),
       WithField(FooImage(), 2, 1, "alpha"),
       {"alpha"},
       0},
      {"a copy of an empty cell pastes as an empty text",
       Script({kDown, kDown, kCtrlIns, kUp, kUp, kPaste}),
       WithField(FooImage(), 1, 1, ""),
       {""},
       0},
      {"Ctrl+U before any copy rings and changes nothing", kPaste, FooImage(), {}, 1},
      {"plain letters change nothing", {'x', 'd', 'k', 'y', 'p', 'c', 'v'}, FooImage(), {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // SetUp wrote the file once for the whole test, and each case's F10 saves over it, so it is
    // put back before every run.
    WriteFileBytes("FOO.!01", FooImage());
    // Without the reset, the case that pastes before any copy would find the empty text copied by
    // the case before it, and would empty the cell instead of ringing.
    CellCopy = CellCopyRecord{};  // the copy lasts as long as the program, here the test
    const ProgramEnded ended = RunSession("FOO", Script({c.keys, kF10}));
    EXPECT_EQ(ended.status, 0) << ended.message;
    EXPECT_EQ(ReadFileBytes("FOO.!01"), c.file);
    EXPECT_EQ(ClipboardOffers(), c.clipboard);
    EXPECT_EQ(Screen.bells, c.bells);
  }
}

// The copy is the program's, not the table's: it is there after L and after F9, so a text goes
// from one family to another.
TEST_F(CellCopyTest, TheCopyStaysAcrossLinkAndFamilySwitches) {
  // The first paste lands in row 1, column 2, as L leaves the highlight where it was. F9 brings it
  // back to the first cell, so Down and the second paste fill row 2, column 1. S writes link 2
  // before the family changes.
  const ProgramEnded ended = RunSession("FOO", Script({kRight,
                                                       kCtrlIns,
                                                       {'L', kKeyBackspace, '2', kKeyEnter},
                                                       kPaste,
                                                       {'S'},
                                                       kF9,
                                                       Typed("BAR"),
                                                       {kKeyEnter},
                                                       kDown,
                                                       kPaste,
                                                       kF10}));
  EXPECT_EQ(ended.status, 0) << ended.message;
  // Both files hold the original 13, not the \xAE that the clipboard is given, so the paste comes
  // from the program's own copy.
  EXPECT_EQ(ReadFileBytes("FOO.!02"), WithField(NewTrackImage(), 1, 2, "H\rI"));
  EXPECT_EQ(ReadFileBytes("BAR.!01"), WithField(NewTrackImage(), 2, 1, "H\rI"));
}

// Each move exchanges neighbours, so three moves down carry entry 1 to row 4 and raise entries 2,
// 3 and 4 by one row each; entries 1 and 4 are not simply exchanged.
TEST_F(CellCopyTest, AMoveSwapsEveryByteOfTwoEntriesAndTheHighlightGoesWithIt) {
  const struct {
    const char* name;
    std::vector<int> keys;  // Esc follows, after the highlight is read
    std::string table;
    // Column first, then row, the reverse of PutField and WithField: {3, 1} is the MH cell of row
    // 1. Where two equal entries change places the table looks the same, and this alone shows that
    // the move took place.
    GridCell cell;
    int bells;
  } cases[] = {
      {"Ctrl+Down on row 1", kCtrlDown, Swapped(FooImage(), 1, 2), {1, 2}, 0},
      {"Ctrl+Up on row 2, from the MH column",
       Script({kDown, kLeft, kCtrlUp}),
       Swapped(FooImage(), 1, 2),
       {3, 1},
       0},
      {"down three rows",
       Script({kCtrlDown, kCtrlDown, kCtrlDown}),
       Swapped(Swapped(Swapped(FooImage(), 1, 2), 2, 3), 3, 4),
       {1, 4},
       0},
      {"Ctrl+Up on row 1 rings, no wrap-around", kCtrlUp, FooImage(), {1, 1}, 1},
      {"Ctrl+Down on row 16 rings", Script({kUp, kCtrlDown}), FooImage(), {1, 16}, 1},
      {"Ctrl+Up on row 16", Script({kUp, kCtrlUp}), Swapped(FooImage(), 15, 16), {1, 15}, 0},
      {"undo puts both back and the highlight on the entry",
       Script({kCtrlDown, kDown, {'U'}}),
       FooImage(),
       {1, 1},
       0},
      {"redo moves it again",
       Script({kCtrlDown, {'U', 'R'}}),
       Swapped(FooImage(), 1, 2),
       {1, 2},
       0},
      {"three undos for three moves",
       Script({kCtrlDown, kCtrlDown, kCtrlDown, {'U', 'U', 'U'}}),
       FooImage(),
       {1, 1},
       0},
      {"equal entries change places without a change to undo",
       Script({kUp, kUp, kCtrlDown, {'U'}}),
       FooImage(),
       {1, 16},
       1},
      {"an edit, a move and two undos",
       Script({{kKeyEnter, 'X'}, kF10, kCtrlDown, {'U', 'U'}}),
       FooImage(),
       {1, 1},
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileBytes("FOO.!01", FooImage());
    const std::vector<int> keys = Script({c.keys, {kKeyEsc}});
    std::string table;
    // The table is taken when only the final Esc is still to be read, the same moment as the last
    // recorded screen, so the two can be compared.
    const RecordedSession session = RecordSession("FOO", keys, [&](int read) {
      if (read == static_cast<int>(keys.size()) - 1) table = TableBytes();
    });
    // Must stop the test: with keys left over the snapshot may never have been taken, and the
    // memcpy below would read past the end of an empty string.
    ASSERT_EQ(session.keys_left, 0);
    EXPECT_EQ(table, c.table);
    const ConsoleScreen& last = session.before_key.back();
    EXPECT_EQ(HighlightedCell(last), c.cell);
    EXPECT_EQ(last.bells, c.bells);
    // Every cell shows its field: the two rows that moved were drawn again, after an undo too.
    TrackTableImage image;
    // The expected glyphs come from the table as the program held it, so this checks the drawing
    // separately from the comparison with c.table.
    std::memcpy(&image, table.data(), sizeof image);
    for (int row = 1; row <= 16; ++row)
      for (int column = 1; column <= 3; ++column)
        EXPECT_EQ(ScreenRowBytes(last, CellScreenRow(row), CellScreenColumn(column),
                                 CellScreenColumn(column) + CellWidth(column) - 1),
                  watch::FieldGlyphs(image.entries[row - 1], column))
            << "column " << column << ", row " << row;
  }
}

// View mode shows, and lets edits be tried, but cut, paste and the moves never act there; a copy
// does, as it changes nothing.
TEST_F(CellCopyTest, InViewModeOnlyTheCopyActs) {
  ViewOnly = true;
  // The copy succeeds first, so the paste that follows is refused because of view mode and not for
  // want of something to paste.
  const RecordedSession session = RecordSession(
      "FOO",
      Script({kCtrlIns, kDown, kPaste, kCut, kShiftDel, kCtrlDown, kCtrlUp, {'U', kKeyEsc}}));
  // Cleared before the assertion, which leaves the test at once when it fails.
  ViewOnly = false;
  ASSERT_EQ(session.keys_left, 0);
  EXPECT_EQ(session.ended.status, 0) << session.ended.message;
  EXPECT_EQ(TableBytes(), FooImage());
  // Paste, both cuts and both moves ring once each. U rings as well, which shows that none of the
  // refused keys left a step to undo.
  EXPECT_EQ(Screen.bells, 6) << "five refused keys and the U with nothing to undo";
  // A refused cut must not reach the clipboard either, so the one offer is the copy's.
  EXPECT_EQ(ClipboardOffers(), std::vector<std::string>{"alpha"});
  // Still where Down put it, column 1 of row 2: a refused move leaves the highlight alone too.
  EXPECT_EQ(HighlightedCell(session.before_key.back()), (GridCell{1, 2}));
}

}  // namespace
