#include "screen/header.h"

#include <string>

#include "console/keys.h"
#include "console/text.h"
#include "screen/cursor.h"
#include "screen/frame.h"
#include "tests/support/harness.h"
#include "tests/support/keys.h"
#include "tests/support/screen_fixture.h"
#include "track/names.h"

namespace {

const ScreenRegion kDateField{37, 2, 48, 2};
const ScreenRegion kClockField{39, 3, 46, 3};

// A one-row fixture: the glyphs, and one colour letter for every cell of the row.
ScreenFixture RowFixture(const std::string& glyphs, char foreground, char background = '0') {
  std::size_t width = 0;  // characters, not UTF-8 bytes
  for (unsigned char byte : glyphs) width += (byte & 0xC0) != 0x80;
  return ScreenFixture{
      {glyphs}, {std::string(width, foreground)}, {std::string(width, background)}, ""};
}

std::string Field(const ScreenRegion& region) {
  return RowText(region.first_row, region.first_column, region.last_column);
}

std::string Describe(Date date, TimeOfDay time) {
  return std::to_string(date.year) + "-" + std::to_string(date.month) + "-" +
         std::to_string(date.day) + " " + std::to_string(time.hour) + ":" +
         std::to_string(time.minute);
}

// The whole observable console, for checking that a call changed nothing at all.
bool SameConsole(const ConsoleScreen& a, const ConsoleScreen& b) {
  for (int row = 0; row < kScreenRows; ++row)
    for (int column = 0; column < kScreenColumns; ++column) {
      const ScreenCell& x = a.cells[row][column];
      const ScreenCell& y = b.cells[row][column];
      if (x.glyph != y.glyph || x.foreground != y.foreground || x.background != y.background)
        return false;
    }
  return a.cursor_column == b.cursor_column && a.cursor_row == b.cursor_row &&
         a.foreground == b.foreground && a.background == b.background &&
         a.window_top == b.window_top && a.window_bottom == b.window_bottom &&
         a.cursor_shape == b.cursor_shape && a.bells == b.bells;
}

class HeaderTest : public ::testing::Test {
 protected:
  void Start(Date date, TimeOfDay time) {
    MemoryConsoleSetup setup;
    setup.date = date;
    setup.time = time;
    StartMemoryConsole(setup);
    InitCursorShapes();
    DrawFrame();
  }
};

// ---- File values ----

struct FileInfoCase {
  std::uint16_t month, day, year;
  std::uint16_t link, count;
  const char* row2;  // columns 21-28 (base name) and 71-75
  const char* row3;  // columns 21-34 (date and its four blanks) and 71-75
};

// Each case follows a longer date, a two-digit link number and a two-digit count shown before,
// as after a link switch (which clears the typed link number; the count can shrink when files
// of the family were removed meanwhile).
TEST_F(HeaderTest, ShowFileInfoWritesTheFileValuesInGreen) {
  const FileInfoCase cases[] = {
      {11, 30, 1994, 1, 1, "FOO     |1  █▓", "11-30-1994    |1  █▓"},
      {3, 5, 1995, 2, 3, "FOO     |2  █▓", "3-5-1995      |3  █▓"},
      {1, 1, 1995, 9, 10, "FOO     |9  █▓", "1-1-1995      |10 █▓"},
      // A link number longer than its room runs over the ornament.
      {1, 1, 1995, 1234, 1, "FOO     |1234▓", "1-1-1995      |1  █▓"},
  };
  for (const FileInfoCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.month) + "-" + std::to_string(c.day) + "-" +
                 std::to_string(c.year) + " link " + std::to_string(c.link));
    Start({2024, 2, 1}, {10, 0});
    SetText(CurrentFile.base_name, "FOO");
    CurrentFile.link_number = 12;
    CurrentFile.link_count = 12;
    CurrentFile.file_date = {1999, 12, 31};
    ShowFileInfo();
    GotoXY(71, 2);  // the link switch clears its input before the values are written again
    WriteText("  ");
    CurrentFile.link_number = c.link;
    CurrentFile.link_count = c.count;
    CurrentFile.file_date = {c.year, c.month, c.day};
    ShowFileInfo();

    const std::string row2 = c.row2, row3 = c.row3;
    EXPECT_EQ(RowText(2, 21, 28) + "|" + RowText(2, 71, 75), row2);
    EXPECT_EQ(RowText(3, 21, 34) + "|" + RowText(3, 71, 75), row3);
    // Green where ShowFileInfo wrote: the name, the date with its blanks and the numbers.
    const int date_width = static_cast<int>(row3.find("    ")) + 4;
    for (int column = 21; column < 21 + date_width; ++column)
      EXPECT_EQ(+CellAt(column, 3).foreground, kGreen) << "row 3, column " << column;
    for (int column = 21; column <= 23; ++column)
      EXPECT_EQ(+CellAt(column, 2).foreground, kGreen) << "row 2, column " << column;
    for (int column = 71; column < 71 + DecimalText(c.link).length; ++column)
      EXPECT_EQ(+CellAt(column, 2).foreground, kGreen) << "row 2, column " << column;
    for (int column = 71; column < 71 + DecimalText(c.count).length; ++column)
      EXPECT_EQ(+CellAt(column, 3).foreground, kGreen) << "row 3, column " << column;
    EXPECT_EQ(Screen.foreground, kGreen);
    EXPECT_EQ(Screen.background, kBlack);
  }
}

// ---- Clock and date ----

struct ClockCase {
  TimeOfDay time;
  const char* clock;  // columns 39-46
};

// The first refresh after ArmClock draws both the clock and today's date, in every pass: here
// twice at the same minute, with the frame drawn anew between.
TEST_F(HeaderTest, FirstRefreshAfterArmingDrawsClockAndDate) {
  const ClockCase cases[] = {
      {{0, 7}, "12:07 am"},
      {{1, 0}, "1:00 am "},
      {{11, 30}, "11:30 am"},
      {{12, 0}, "12:00 pm"},
      {{13, 5}, "1:05 pm "},
      {{23, 59}, "11:59 pm"},
      // The minute has a leading zero below 10 only.
      {{9, 9}, "9:09 am "},
      {{22, 10}, "10:10 pm"},
  };
  for (const ClockCase& c : cases) {
    SCOPED_TRACE(Describe({2024, 2, 1}, c.time));
    Start({2024, 2, 1}, c.time);
    for (int pass = 1; pass <= 2; ++pass) {
      SCOPED_TRACE("pass " + std::to_string(pass));
      DrawFrame();
      ArmClock();
      RefreshClock();
      EXPECT_TRUE(ScreenMatches(RowFixture("Feb 1, 2024 ", 'e'), kDateField));
      EXPECT_TRUE(ScreenMatches(RowFixture(c.clock, 'e'), kClockField));
      EXPECT_EQ(Screen.foreground, kYellow);
      EXPECT_EQ(Screen.background, kBlack);
    }
  }
}

struct ClockStepCase {
  Date date1;
  TimeOfDay time1;
  Date date2;
  TimeOfDay time2;
  const char* date;   // columns 37-48 after the second refresh; "#..." when not redrawn
  const char* clock;  // columns 39-46 after the second refresh
};

// Two refreshes at two times. Between them the date field is overwritten with '#', so that a
// date that was not redrawn shows as '#'.
TEST_F(HeaderTest, ClockFollowsTheMinuteAndDateTheHalfOfTheDay) {
  const Date feb1{2024, 2, 1};
  const ClockStepCase cases[] = {
      // A shorter time leaves no character of the longer one behind.
      {feb1, {12, 59}, feb1, {13, 0}, "############", "1:00 pm "},
      {feb1, {10, 0}, feb1, {10, 1}, "############", "10:01 am"},
      {feb1, {9, 59}, feb1, {10, 0}, "############", "10:00 am"},
      // Noon redraws the date, unchanged.
      {feb1, {11, 59}, feb1, {12, 0}, "Feb 1, 2024 ", "12:00 pm"},
      // Midnight shows the new day; a shorter date leaves column 48 blank.
      {{2024, 1, 31}, {23, 59}, feb1, {0, 0}, "Feb 1, 2024 ", "12:00 am"},
      {{2024, 9, 30}, {23, 59}, {2024, 10, 1}, {0, 0}, "Oct 1, 2024 ", "12:00 am"},
      {{2023, 12, 31}, {23, 59}, {2024, 1, 1}, {0, 0}, "Jan 1, 2024 ", "12:00 am"},
      // A key read a whole half day later also redraws the date.
      {feb1, {12, 30}, {2024, 2, 2}, {0, 31}, "Feb 2, 2024 ", "12:31 am"},
      // A day later in the same half of the day, or at the very same minute: the date shown is
      // no longer today's, so it is redrawn.
      {feb1, {10, 15}, {2024, 2, 2}, {10, 30}, "Feb 2, 2024 ", "10:30 am"},
      {feb1, {10, 15}, {2024, 2, 2}, {10, 15}, "Feb 2, 2024 ", "10:15 am"},
      {feb1, {22, 40}, {2024, 3, 5}, {22, 41}, "Mar 5, 2024 ", "10:41 pm"},
  };
  for (const ClockStepCase& c : cases) {
    SCOPED_TRACE(Describe(c.date1, c.time1) + " then " + Describe(c.date2, c.time2));
    Start(c.date1, c.time1);
    ArmClock();
    RefreshClock();
    GotoXY(kDateField.first_column, kDateField.first_row);
    SetForeground(kYellow);
    WriteText("############");
    SetClock(c.date2, c.time2);
    RefreshClock();
    EXPECT_TRUE(ScreenMatches(RowFixture(c.date, 'e'), kDateField));
    EXPECT_TRUE(ScreenMatches(RowFixture(c.clock, 'e'), kClockField));
  }
}

// Whatever the cursor's place and shape, a refresh that draws gives both back.
TEST_F(HeaderTest, RefreshThatDrawsGivesBackCursorAndShape) {
  struct {
    int column, row;
    std::uint16_t shape;
  } const cases[] = {
      {1, 1, 0x2000},   {21, 2, kConsoleStandardCursor}, {15, 12, 0x0004}, {80, 25, 0x0607},
      {73, 23, 0x090C},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.column) + "," + std::to_string(c.row));
    Start({2024, 2, 1}, {10, 0});
    ArmClock();
    SetForeground(kWhite);
    SetBackground(kRed);
    GotoXY(c.column, c.row);
    SetCursorShape(c.shape);
    RefreshClock();
    EXPECT_EQ(Field(kClockField), "10:00 am");
    EXPECT_EQ(WhereX(), c.column);
    EXPECT_EQ(WhereY(), c.row);
    EXPECT_EQ(GetCursorShape(), c.shape);
    EXPECT_EQ(Screen.foreground, kYellow);
    EXPECT_EQ(Screen.background, kBlack);
  }
}

TEST_F(HeaderTest, RefreshWithinTheSameMinuteTouchesNothing) {
  Start({2024, 2, 1}, {10, 5});
  ArmClock();
  RefreshClock();
  // Another screen, cursor, shape and colours than the refresh would leave.
  GotoXY(kClockField.first_column, kClockField.first_row);
  WriteText("########");
  SetForeground(kLightRed);
  SetBackground(kBlue);
  GotoXY(33, 9);
  SetCursorShape(0x0607);
  const ConsoleScreen before = Screen;
  RefreshClock();
  EXPECT_TRUE(SameConsole(Screen, before));
  EXPECT_EQ(ClockState.last_minute, 5);
}

class HeaderSessionTest : public ScratchDirTest {};

// The clock is redrawn at the grid's key reads; after F9 the new frame has a blank clock and
// date, and the second pass's grid shows both at once, also within the minute the first pass
// last drew.
TEST_F(HeaderSessionTest, EveryPassShowsClockAndDateFromItsFirstKey) {
  MemoryConsoleSetup setup;
  setup.date = {2024, 2, 1};
  setup.time = {11, 58};
  // Keys: 0 Down (grid), 2 F9 (grid), 4-6 "BAR" and 7 Enter (the second pass's prompt),
  // 8 Esc (grid of the second pass).
  const std::vector<int> keys =
      Script({Ext(kScanDown), Ext(kScanF9), Typed("BAR"), {kKeyEnter}, {kKeyEsc}});
  int checks = 0;
  const auto watch = [&](int keys_read) {
    SCOPED_TRACE("before key " + std::to_string(keys_read));
    switch (keys_read) {
      case 0:
        EXPECT_EQ(Field(kClockField), "11:58 am");
        EXPECT_EQ(Field(kDateField), "Feb 1, 2024 ");
        SetClock({2024, 2, 1}, {11, 59});
        ++checks;
        break;
      case 2:
        EXPECT_EQ(Field(kClockField), "11:59 am");
        ++checks;
        break;
      case 4:
        EXPECT_EQ(Field(kClockField), "        ");
        EXPECT_EQ(Field(kDateField), "            ");
        ++checks;
        break;
      case 8:
        EXPECT_EQ(Field(kClockField), "11:59 am");
        EXPECT_EQ(Field(kDateField), "Feb 1, 2024 ");
        ++checks;
        break;
      default: break;
    }
  };
  const ProgramEnded ended = RunWatchedSession("FOO", keys, watch, setup);
  EXPECT_EQ(ended.status, 0);
  EXPECT_EQ(checks, 4);
}

}  // namespace
