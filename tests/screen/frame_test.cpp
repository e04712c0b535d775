#include "screen/frame.h"

#include <cstring>
#include <string>
#include <vector>

#include "console/keys.h"
#include "console/services/command_line.h"
#include "screen/cells.h"
#include "screen/status_line.h"
#include "tests/support/editing.h"
#include "tests/support/harness.h"
#include "tests/support/keys.h"
#include "tests/support/screen_fixture.h"
#include "track/table.h"
#include "version.h"

namespace {

class FrameTest : public ::testing::Test {
 protected:
  void SetUp() override { StartMemoryConsole(); }
  const ScreenFixture frame_ = LoadScreenFixture("frame.txt");
};

// Every cell something the frame never draws, in colours it never uses.
void ScribbleOverScreen() {
  for (int row = 1; row <= kScreenRows; ++row)
    for (int column = 1; column <= kScreenColumns; ++column)
      Screen.cells[row - 1][column - 1] =
          ScreenCell{'X', static_cast<std::uint8_t>((row + column) % 16),
                     static_cast<std::uint8_t>((row * column) % 8)};
}

TEST_F(FrameTest, DrawFrameDrawsTheWholeFixedScreen) {
  DrawFrame();
  EXPECT_TRUE(ScreenMatches(frame_));
  EXPECT_EQ(Screen.foreground, kWhite);
  EXPECT_EQ(Screen.background, kBlack);
  EXPECT_EQ(Screen.window_top, 1);
  EXPECT_EQ(Screen.window_bottom, kScreenRows);
}

// The frame does not depend on what was on screen, on the colours set or on the window.
TEST_F(FrameTest, DrawFrameOverAnyScreenDrawsTheSameFrame) {
  ScribbleOverScreen();
  SetWindowRows(10, 12);
  SetForeground(kYellow);
  SetBackground(kRed);
  DrawFrame();
  EXPECT_TRUE(ScreenMatches(frame_));
  EXPECT_EQ(Screen.window_top, 1);
  EXPECT_EQ(Screen.window_bottom, kScreenRows);
}

TEST_F(FrameTest, HeadingsAndStatusLineAreBlueExactlyWhereExpected) {
  DrawFrame();
  const auto in_heading = [](int column) {
    return (column >= 7 && column <= 9) || (column >= 11 && column <= 30) ||
           (column >= 32 && column <= 71) || column == 73 || column == 74;
  };
  for (int column = 1; column <= kScreenColumns; ++column) {
    EXPECT_EQ(+CellAt(column, 6).background, in_heading(column) ? kBlue : kBlack)
        << "row 6, column " << column;
    EXPECT_EQ(+CellAt(column, 25).background, kBlue) << "row 25, column " << column;
    EXPECT_EQ(+CellAt(column, 25).foreground, kLightCyan) << "row 25, column " << column;
  }
}

// Each status line stops short of the screen's last position, which would scroll the screen,
// and leaves the mark's column blank.
TEST_F(FrameTest, StatusLinesNameTheProgramAndTheKeysInColumns1To78) {
  const struct {
    Place place;
    bool view_only;
    const std::string& words;
  } cases[] = {
      {Place::kGrid, false, kGridWords},
      {Place::kGrid, true, kViewGridWords},
      {Place::kCellEditor, false, kCellEditorWords},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words);
    ViewOnly = c.view_only;
    ScribbleOverScreen();
    DrawStatusLine(c.place, false);
    ViewOnly = false;
    EXPECT_EQ(RowBytes(25, 1, 78), ExpectedStatusLine(c.words));
    EXPECT_EQ(RowBytes(25, 79, 80), "  ");
    for (int column = 1; column <= kScreenColumns; ++column) {
      EXPECT_EQ(+CellAt(column, 25).background, kBlue) << "column " << column;
      EXPECT_EQ(+CellAt(column, 25).foreground, kLightCyan) << "column " << column;
    }
    EXPECT_EQ(RowBytes(24), std::string(kScreenColumns, 'X')) << "only row 25 is drawn";
  }
  DrawFrame();
  EXPECT_EQ(RowBytes(25, 1, 78), ExpectedStatusLine(kGridWords));
}

// The mark is one cell: drawing or taking it away leaves every other cell as it was.
TEST_F(FrameTest, TheModifiedMarkIsOneCellAfterTheVersion) {
  DrawFrame();
  const ConsoleScreen plain = Screen;
  DrawModifiedMark(true);
  EXPECT_TRUE(StatusLine.mark_shown);
  const std::string expected = ExpectedStatusLine(kGridWords, true);
  EXPECT_EQ(RowBytes(25, 1, 78), expected);
  EXPECT_EQ(+CellAt(kModifiedMarkColumn, 25).background, kBlue);
  DrawStatusLine(Place::kCellEditor, true);
  EXPECT_EQ(RowBytes(25, 1, kModifiedMarkColumn), " Quorvax v" QUORVAX_VERSION "*");
  DrawStatusLine(Place::kGrid, true);
  EXPECT_EQ(RowBytes(25, 1, 78), expected);
  DrawModifiedMark(false);
  EXPECT_FALSE(StatusLine.mark_shown);
  for (int row = 1; row <= kScreenRows; ++row)
    for (int column = 1; column <= kScreenColumns; ++column) {
      const ScreenCell& now = Screen.cells[row - 1][column - 1];
      const ScreenCell& was = plain.cells[row - 1][column - 1];
      EXPECT_TRUE(now.glyph == was.glyph && now.foreground == was.foreground &&
                  now.background == was.background)
          << "column " << column << ", row " << row;
    }
}

// A table is drawn over the shading, with one cell highlighted; FillEmptyCells brings back the
// frame exactly as it was drawn.
TEST_F(FrameTest, FillEmptyCellsShadesAllCellsAndNothingElse) {
  DrawFrame();
  for (int n = 1; n <= kEntryCount; ++n) {
    TrackEntry& entry = TrackTable.entries[n - 1];
    const std::string track(static_cast<std::size_t>(n + 4), static_cast<char>('A' + n));
    const std::string reply(static_cast<std::size_t>(n * 2 + 8), static_cast<char>('a' + n));
    StoreFieldText(entry.track_string, kTrackStringWidth, track);
    StoreFieldText(entry.reply_string, kReplyStringWidth, reply);
    entry.mh = static_cast<std::uint8_t>(n * 6);
  }
  DrawTrackTable();
  SetForeground(kWhite);
  SetBackground(kRed);
  for (int column = 1; column <= 3; ++column) {
    GotoXY(CellScreenColumn(column), CellScreenRow(16));
    for (int i = 0; i < CellWidth(column); ++i) WriteGlyph('#');
  }
  SetForeground(kYellow);
  SetBackground(kMagenta);

  FillEmptyCells();
  EXPECT_TRUE(ScreenMatches(frame_));
  EXPECT_EQ(Screen.foreground, kWhite);
  EXPECT_EQ(Screen.background, kBlack);
}

// The comparison itself: one changed glyph, foreground or background is found and named, and
// '?' accepts any colour.
TEST_F(FrameTest, FixtureComparisonFindsEachKindOfDifference) {
  struct {
    const char* change;
    void (*apply)(ScreenCell&);
  } const cases[] = {
      {"glyph", [](ScreenCell& cell) { cell.glyph = 177; }},
      {"foreground", [](ScreenCell& cell) { cell.foreground = kYellow; }},
      {"background", [](ScreenCell& cell) { cell.background = kRed; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    DrawFrame();
    c.apply(Screen.cells[12 - 1][40 - 1]);
    const ::testing::AssertionResult result = ScreenMatches(frame_);
    EXPECT_FALSE(result);
    EXPECT_NE(std::string(result.message()).find("column 40, row 12"), std::string::npos)
        << result.message();
  }
  DrawFrame();
  Screen.cells[12 - 1][40 - 1].foreground = kYellow;
  ScreenFixture any_colour = frame_;
  any_colour.foreground[12 - 1][40 - 1] = '?';
  EXPECT_TRUE(ScreenMatches(any_colour));
  ScreenFixture short_of_a_row = frame_;
  short_of_a_row.glyphs.pop_back();
  EXPECT_FALSE(ScreenMatches(short_of_a_row));
  EXPECT_TRUE(ScreenMatches(ParseScreenFixture(ScreenAsFixture())));
}

class FrameSessionTest : public ScratchDirTest {};

// F9 ends the first pass; at the second pass's name prompt the screen holds a fresh frame, also
// where the first pass left other colours. Only the prompt's own columns and its status line may
// differ.
TEST_F(FrameSessionTest, LaterPassDrawsTheSameFrame) {
  const ScreenFixture frame = LoadScreenFixture("frame.txt");
  bool checked = false;
  const auto at_second_prompt = [&](int keys_read) {
    if (keys_read != 2) return;  // keys 0 and 1 were the grid's F9
    checked = true;
    for (const ScreenRegion& region : {ScreenRegion{1, 1, 80, 1}, ScreenRegion{1, 2, 20, 2},
                                       ScreenRegion{33, 2, 80, 2}, ScreenRegion{1, 3, 80, 24}})
      EXPECT_TRUE(ScreenMatches(CropScreenFixture(frame, region), region));
  };
  const ProgramEnded ended =
      RunWatchedSession("FOO", Script({Ext(kScanF9), {kKeyEsc}}), at_second_prompt);
  EXPECT_EQ(ended.status, 0);
  EXPECT_TRUE(checked);
}

}  // namespace
