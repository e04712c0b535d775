// The grid editor through whole-program runs: moving the highlight, editing a cell, the save and
// end keys, and the link switch.
#include "edit/grid.h"

#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "console/keys.h"
#include "console/memory/memory.h"
#include "screen/cursor.h"
#include "screen/layout.h"
#include "tests/support/editing.h"
#include "tests/support/file_date.h"
#include "tests/support/harness.h"
#include "tests/support/keys.h"

namespace {

// The table of FOO.!01: texts in all three columns, bytes after a zero, and an MH above 99, so
// that a write of the table that should not have happened shows.
std::string FooImage() {
  std::string image = NewTrackImage();
  PutField(image, 1, 1, "alpha");
  PutField(image, 1, 2, "first reply");
  PutMH(image, 1, 7);
  // The length is passed explicitly because a string built from the bare literal would stop at the
  // zero and lose "CD". Those two bytes sit behind the text that the cell shows, so they vanish if
  // the field is ever rebuilt from its shown text.
  PutField(image, 2, 1, std::string("AB\0CD", 5));
  // The carriage return is kept as a byte in the table but shown as the mark \xAE, which the
  // reload test at the end looks for in row 3.
  PutField(image, 3, 2, "H\rI");
  PutMH(image, 3, 42);
  // 200 has three digits and the MH cell has room for two, so this value would not survive being
  // read back from the screen.
  PutMH(image, 16, 200);
  return image;
}

// The tests pass "FOO" as the program's argument and get link 1, whose file is written afresh
// before each of them.
class GridTest : public ScratchDirTest {
 protected:
  void SetUp() override {
    ScratchDirTest::SetUp();
    WriteFileBytes("FOO.!01", FooImage());
  }
};

// Arrow and function keys are two ints in a script, the extended prefix and a scan code, so one
// kDown advances the index into before_key by 2. before_key[i] is the screen just before key i is
// read, that is, after the keys 0 to i-1 have taken effect.
TEST_F(GridTest, TheHighlightMovesAndWrapsAroundInAllFourDirections) {
  const struct {
    const char* name;
    std::vector<int> keys;
    GridCell cell;
  } cases[] = {
      {"no key", {}, {1, 1}},
      {"Up on row 1", kUp, {1, 16}},
      {"Down on row 16", Script({kUp, kDown}), {1, 1}},
      {"Down 15 times",
       Script({kDown, kDown, kDown, kDown, kDown, kDown, kDown, kDown, kDown, kDown, kDown, kDown,
               kDown, kDown, kDown}),
       {1, 16}},
      {"Left on column 1", kLeft, {3, 1}},
      {"Right on column 3", Script({kLeft, kRight}), {1, 1}},
      {"Right twice", Script({kRight, kRight}), {3, 1}},
      {"Up and Left", Script({kUp, kLeft}), {3, 16}},
      {"Down, Down, Right", Script({kDown, kDown, kRight}), {2, 3}},
      {"keys without a meaning in the grid",
       Script({{'x', kKeyTab, 3, 200},
               Ext(kScanF2),
               Ext(kScanPageUp),
               Ext(kScanHome),
               Ext(kScanIns),
               Ext(kScanDel),
               Ext(84),   // Shift+F1, as a PC keyboard sends it
               Ext(113),  // Alt+F10
               Ext(kScanUnknown)}),
       {1, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RecordedSession session = RecordSession("FOO", Script({c.keys, {kKeyEsc}}));
    // One screen per key plus the one before Esc shows that none of the keys ended the program
    // early; otherwise back() would be some earlier screen.
    ASSERT_EQ(session.before_key.size(), c.keys.size() + 1);
    EXPECT_EQ(HighlightedCell(session.before_key.back()), c.cell);
    EXPECT_EQ(session.ended.status, 0);
    EXPECT_EQ(ReadFileBytes("FOO.!01"), FooImage());
  }
}

TEST_F(GridTest, EveryEntryIntoTheGridStartsAtColumn1Row1) {
  // F9 leaves the grid for the name prompt, and the typed FOO with Enter opens the same link
  // again. The highlight is first moved to column 2, row 2, so that a position carried over would
  // show.
  const std::vector<int> keys = Script({kDown, kRight, kF9, Typed("FOO"), {kKeyEnter}, {kKeyEsc}});
  const RecordedSession session = RecordSession("FOO", keys);
  EXPECT_EQ(HighlightedCell(session.before_key[0]), (GridCell{1, 1}));
  // Down and Right take up indexes 0 to 3, so index 4 is the first int of F9.
  EXPECT_EQ(HighlightedCell(session.before_key[4]), (GridCell{2, 2})) << "before F9";
  EXPECT_EQ(HighlightedCell(session.before_key.back()), (GridCell{1, 1}));
  EXPECT_EQ(session.keys_left, 0);
}

TEST_F(GridTest, SWritesTheTableEveryTimeAndKeepsTheHighlight) {
  // The second S finds nothing changed in between and writes again all the same (the trace of
  // the real program's system calls in robust_faults_test shows both writes).
  const std::vector<int> keys = Script({kDown, kRight, EditKeys(Typed("Z")), {'S', 's', kKeyEsc}});
  // The script ends in 'S', 's', Esc, so size - 2 is the index of 's'.
  const int second_s = static_cast<int>(keys.size()) - 2;
  std::string saved_by_first_s;
  // The callback gets the number of keys read so far. When that equals the index of 's', the first
  // S has done its work and the second has not been read, so the file holds what the first save
  // alone wrote.
  const RecordedSession session = RecordSession("FOO", keys, [&](int keys_read) {
    if (keys_read == second_s) saved_by_first_s = ReadFileBytes("FOO.!01");
  });
  std::string expected = FooImage();
  // Reply String 2 is empty in FooImage, so the typed Z becomes the whole field.
  PutField(expected, 2, 2, "Z");
  EXPECT_EQ(saved_by_first_s, expected);
  EXPECT_EQ(ReadFileBytes("FOO.!01"), expected);
  EXPECT_EQ(HighlightedCell(session.before_key[second_s]), (GridCell{2, 2}));
  EXPECT_EQ(HighlightedCell(session.before_key.back()), (GridCell{2, 2}));
  EXPECT_EQ(session.ended.status, 0);
}

TEST_F(GridTest, F10WritesAndQuits) {
  // Left wraps from column 1 to the MH column, and typing without Home first appends to the 7
  // already there. The 'x' behind F10 is a sentinel: it stays unread if the program ends at F10.
  const RecordedSession session =
      RecordSession("FOO", Script({kLeft, EditKeys(Typed("9")), kF10, {'x'}}));
  std::string expected = FooImage();
  PutMH(expected, 1, 79);  // "7" with "9" appended
  EXPECT_EQ(ReadFileBytes("FOO.!01"), expected);
  EXPECT_EQ(session.ended.status, 0);
  EXPECT_EQ(session.keys_left, 1) << "the program ended at F10";
}

// Each key comes after an edit that is already in the table, so a save on the way out would put
// CHANGED into the file. The codes 1 and 2 must act alike as plain control characters and after
// the extended prefix.
TEST_F(GridTest, EscF9CtrlAAndCtrlBEndTheEditorWithoutWriting) {
  const struct {
    const char* name;
    std::vector<int> key;
    bool opens_another;
  } cases[] = {
      {"Esc", {kKeyEsc}, false}, {"Ctrl+B", {kKeyCtrlB}, false}, {"extended 2", Ext(2), false},
      {"F9", kF9, true},         {"Ctrl+A", {kKeyCtrlA}, true},  {"extended 1", Ext(1), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // An edit reaches the table first; the Esc after the key ends the prompt, if one comes.
    const RecordedSession session =
        RecordSession("FOO", Script({EditKeys(Typed("CHANGED")), kDown, c.key, {kKeyEsc}}));
    EXPECT_EQ(ReadFileBytes("FOO.!01"), FooImage());
    EXPECT_EQ(session.ended.status, 0);
    // The closing Esc tells the two groups apart: the name prompt reads it, leaving 0 keys, while
    // a program that has already ended leaves it over, 1 key.
    EXPECT_EQ(session.keys_left, c.opens_another ? 0 : 1);
    if (c.opens_another) {
      // Columns 21 to 32 are the 12 characters of a file name, all still unfilled. The last
      // recorded screen is the one before the prompt reads Esc.
      EXPECT_EQ(ScreenRowBytes(session.before_key.back(), 2, 21, 32), Glyphs("____________"))
          << "the name prompt is shown";
    }
  }
}

// Typing past the last position replaces the last character and does not move on. In the MH cell 3
// and 4 fill both places and 5 then overwrites the 4, giving 35; 20 t and a u leave 19 t and the
// u.
TEST_F(GridTest, EnterEditsTheCellInPlaceWithTheOverwriteCursor) {
  // Home first, so that the cursor shows where the cell editor's field begins.
  const struct {
    const char* name;
    std::vector<int> moves;
    int screen_column;
    std::string typed;
    std::string stored;  // what the field of row 2 holds afterwards
  } cases[] = {
      {"Track String", kDown, 11, std::string(20, 't') + "u", std::string(19, 't') + "u"},
      {"Reply String", Script({kDown, kRight}), 32, std::string(41, 'r'), std::string(40, 'r')},
      {"MH", Script({kDown, kLeft}), 73, "345", "35"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The S of the previous case has changed the file, so each case writes it anew.
    WriteFileBytes("FOO.!01", FooImage());
    const std::vector<int> keys =
        Script({c.moves, EditKeys(Script({Ext(kScanHome), Typed(c.typed)})), {'S', kKeyEsc}});
    // Enter is one int and Home two, hence the 3. For the Track String the moves are one Down, 2
    // ints, so index 5 is the screen with Home done and nothing typed yet.
    const std::size_t after_home = c.moves.size() + 3;
    const RecordedSession session = RecordSession("FOO", keys);
    const ConsoleScreen& editing = session.before_key[after_home];
    EXPECT_EQ(editing.cursor_column, c.screen_column);
    EXPECT_EQ(editing.cursor_row, 9);
    EXPECT_EQ(editing.cursor_shape, CursorShapes.overwrite);
    // This is the screen after the last typed character and before F10 leaves the cell. The cells
    // array counts from 0, so screen row 9, column 11 is cells[8][10].
    const ConsoleScreen& last_in_cell = session.before_key[after_home + c.typed.size()];
    EXPECT_EQ(last_in_cell.cells[8][c.screen_column - 1].background, kRed);
    // size - 2 is the index of S, so this screen shows the grid with the cell editor closed and
    // nothing saved yet.
    const ConsoleScreen& after = session.before_key[keys.size() - 2];
    EXPECT_EQ(after.cursor_shape, CursorShapes.hidden);
    EXPECT_EQ(HighlightedCell(after), HighlightedCell(session.before_key[c.moves.size()]))
        << "the highlight does not move";

    std::string expected = FooImage();
    // An MH is stored as one byte holding the number, not as digits, so "35" has to be converted
    // before it goes into the expected image.
    if (c.screen_column == 73)
      PutMH(expected, 2, static_cast<unsigned char>(std::stoi(c.stored)));
    else
      PutField(expected, 2, c.screen_column == 11 ? 1 : 2, c.stored);
    EXPECT_EQ(ReadFileBytes("FOO.!01"), expected);
  }
}

TEST_F(GridTest, ACancelledEditLeavesTheTableUnchanged) {
  // Inside a cell F9 cancels the edit, whereas in the grid it asks for another file. The S that
  // follows writes the table out, so the file would show an "x" that had slipped through.
  RecordSession("FOO", Script({kDown, {kKeyEnter}, Typed("x"), kF9, {'S', kKeyEsc}}));
  EXPECT_EQ(ReadFileBytes("FOO.!01"), FooImage());
}

TEST_F(GridTest, TheClockFollowsTheTimeAtEachKey) {
  const RecordedSession session =
      RecordSession("FOO", Script({kDown, kDown, {kKeyEsc}}), [](int keys_read) {
        // Each Down is two ints, so the clock changes between the first Down and the second. The
        // screen at index 4, after the second Down, must show the new time.
        if (keys_read == 2) SetClock(Date{2024, 2, 1}, TimeOfDay{13, 5});
      });
  EXPECT_EQ(ScreenRowBytes(session.before_key[0], 3, 39, 46), "11:30 am");
  // 13:05 is one character shorter than the old time, so a blank must overwrite the final "m" of
  // "11:30 am".
  EXPECT_EQ(ScreenRowBytes(session.before_key[4], 3, 39, 46), "1:05 pm ");
}

// A paste in the grid puts its first line of text into the highlighted cell, as one change that
// U takes back, and nothing of it acts as a key: no save, no quit, no link switch, no new file.
TEST_F(GridTest, APasteGoesIntoTheHighlightedCellAsOneChangeAndRunsNothing) {
  // In the control character case Esc, 0x01, 0x02, 0x7F and the tab go, but the printable "[21~"
  // after Esc stays as text. In the MH case the digits 4, 2 and 9 are picked out of the line and
  // the first two make 42.
  const struct {
    const char* name;
    std::vector<int> moves;
    std::string pasted;
    int column;
    std::string field;  // the Track or Reply String of row 1 afterwards
    int mh;             // row 1's MH afterwards
  } cases[] = {
      {"the first line of two, whose keys would save and switch the link",
       {},
       "line one\rline two\rS\x1b",
       1,
       "line one",
       7},
      {"line breaks before the text are passed over, LF as well as CR",
       {},
       "\n\r\nSecond",
       1,
       "Second",
       7},
      {"control characters are dropped, Esc, Ctrl+A and Ctrl+B among them", kRight,
       "a\x1b[21~b\x01\x02\x7f\tc", 2, "a[21~bc", 7},
      {"cut to the cell's width", {}, std::string(25, 'w'), 1, std::string(20, 'w'), 7},
      {"an MH cell takes the line's first two digits", kLeft, "L 4 x 2 9", 3, "", 42},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileBytes("FOO.!01", FooImage());
    // A single U follows the paste; if the paste were recorded as one change per character, that U
    // would leave part of it in the table.
    const std::vector<int> keys = Script({c.moves, Paste(c.pasted), {'U'}, {kKeyEsc}});
    const RecordedSession session = RecordSession("FOO", keys);
    EXPECT_EQ(session.ended.status, 0);
    EXPECT_EQ(session.keys_left, 0);
    std::string expected = FooImage();
    if (c.column == 3)
      PutMH(expected, 1, static_cast<unsigned char>(c.mh));
    else
      PutField(expected, 1, c.column, c.field);
    const ConsoleScreen& pasted = session.before_key[session.before_key.size() - 2];  // at U
    // Row 1 of the grid is screen row 8. The text must be followed by fill up to the cell's width:
    // "line one" has 8 characters in 20 columns, so 12 fill characters follow, and nothing of the
    // old "alpha" may remain.
    EXPECT_EQ(ScreenRowBytes(pasted, 8, CellScreenColumn(c.column),
                             CellScreenColumn(c.column) + CellWidth(c.column) - 1),
              Glyphs((c.column == 3 ? std::to_string(c.mh) : c.field) +
                     std::string(CellWidth(c.column) - (c.column == 3 ? 2 : c.field.size()), '_')));
    EXPECT_TRUE(MarkShown(pasted));
    EXPECT_EQ(HighlightedCell(pasted), (GridCell{c.column, 1}));
    EXPECT_EQ(TableBytes(), FooImage()) << "one U took the whole paste back";
    EXPECT_EQ(ReadFileBytes("FOO.!01"), FooImage()) << "nothing was saved";
    // Opening a link that has no file creates one, so a file here would mean that a pasted
    // character had acted as a command.
    EXPECT_FALSE(FileExists("FOO.!02") || FileExists("FOO.!00")) << "a link was opened";
  }
}

TEST_F(GridTest, APasteWithoutTextChangesNothing) {
  // The first paste holds just line breaks and control characters that are dropped, the second
  // nothing at all. Neither may leave an undo step, even an empty one, or U would take that back
  // and not ring the bell.
  const RecordedSession session =
      RecordSession("FOO", Script({Paste("\r\n\x1b\x01"), Paste(""), {'U', kKeyEsc}}));
  EXPECT_EQ(session.ended.status, 0);
  EXPECT_EQ(TableBytes(), FooImage());
  EXPECT_FALSE(MarkShown(session.before_key.back()));
  EXPECT_EQ(session.before_key.back().bells, 1) << "U found nothing to undo";
}

// The local date of a file's last modification, as year, month, day.
Date FileModificationDate(const std::string& path) {
  // The word struct is needed because stat also names the function called on the next line.
  struct stat status {};
  EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
  std::tm local{};
  localtime_r(&status.st_mtime, &local);
  // tm_year counts from 1900 and tm_mon from 0: 30 November 1994 arrives as 94, 10 and 30.
  return Date{static_cast<std::uint16_t>(local.tm_year + 1900),
              static_cast<std::uint16_t>(local.tm_mon + 1),
              static_cast<std::uint16_t>(local.tm_mday)};
}

// A file date as the header shows it, with the four blanks after it.
std::string DateShown(Date date) {
  // Month and day have no leading zero, so the length varies: "1-2-2024" has 8 characters and
  // "11-30-1994" has 10. The blanks wipe what a longer date drawn before would leave behind.
  return std::to_string(date.month) + "-" + std::to_string(date.day) + "-" +
         std::to_string(date.year) + "    ";
}

// The link switch, from the family ABCDEFGH with link 1 dated 1994-11-30.
class LinkSwitchTest : public ScratchDirTest {
 protected:
  void SetUp() override {
    ScratchDirTest::SetUp();
    WriteFileBytes("ABCDEFGH.!01", FooImage());
    // The date is set after the write, since writing renews the modification time. An old date
    // also cannot be confused with that of a link created during the test.
    ASSERT_TRUE(SetFileDate("ABCDEFGH.!01", 1994, 11, 30));
  }
};

// The typed text is read as a number, and text that is no number gives link 0. "$A" is hexadecimal
// 10, and "-1" wraps round to 65535 in 16 bits. "ABCDEFGH.!" already takes 10 of the name's 12
// characters, which leaves room for two digits.
TEST_F(LinkSwitchTest, TheNumberTypedOpensOrCreatesThatLinkAndUpdatesTheHeader) {
  const struct {
    const char* name;
    std::vector<int> input;  // after L; the input starts with the default "1"
    std::string file;
    std::string link_shown;  // columns 71-75 of row 2
  } cases[] = {
      {"7 in place of the default", {kKeyBackspace, '7', kKeyEnter}, "ABCDEFGH.!07", "7  \xDB\xB2"},
      {"7 after the default", {'7', kKeyEnter}, "ABCDEFGH.!17", "17 \xDB\xB2"},
      {"12", {kKeyBackspace, '1', '2', kKeyEnter}, "ABCDEFGH.!12", "12 \xDB\xB2"},
      {"0", {kKeyBackspace, '0', kKeyEnter}, "ABCDEFGH.!00", "0  \xDB\xB2"},
      {"letters", {kKeyBackspace, 'x', 'y', kKeyEnter}, "ABCDEFGH.!00", "0  \xDB\xB2"},
      {"a letter after the default", {'x', kKeyEnter}, "ABCDEFGH.!00", "0  \xDB\xB2"},
      {"an empty text", {kKeyBackspace, kKeyEnter}, "ABCDEFGH.!00", "0  \xDB\xB2"},
      // 65535 does not fit the 12 characters of a name: link 65 is opened, and shown.
      {"-1", {kKeyBackspace, '-', '1', kKeyEnter}, "ABCDEFGH.!65", "65 \xDB\xB2"},
      {"$A", {kKeyBackspace, '$', 'A', kKeyEnter}, "ABCDEFGH.!10", "10 \xDB\xB2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<int> keys = Script({kDown, kRight, {'L'}, c.input, {kKeyEsc}});
    const RecordedSession session = RecordSession("ABCDEFGH", keys);
    // Down and Right are indexes 0 to 3 and L is index 4, so index 5 is the prompt before any of
    // the case's input.
    const ConsoleScreen& prompt = session.before_key[5];
    EXPECT_EQ(ScreenRowBytes(prompt, 2, 71, 72), Glyphs("1_")) << "the default is shown";
    EXPECT_EQ(prompt.cursor_column, 72);
    EXPECT_EQ(prompt.cursor_row, 2);
    EXPECT_EQ(prompt.cursor_shape, CursorShapes.standard);

    const ConsoleScreen& after = session.before_key.back();
    EXPECT_EQ(ReadFileBytes(c.file), NewTrackImage()) << "created as a new link";
    EXPECT_EQ(ReadFileBytes("ABCDEFGH.!01"), FooImage());
    EXPECT_EQ(ScreenRowBytes(after, 2, 71, 75), c.link_shown);
    EXPECT_EQ(ScreenRowBytes(after, 3, 71, 72), "2 ") << "the new link is counted";
    // The link is created while the test runs, so its date is taken from the file itself and not
    // written into the test.
    const std::string date = DateShown(FileModificationDate(c.file));
    EXPECT_EQ(ScreenRowBytes(after, 3, 21, 20 + static_cast<int>(date.size())), date)
        << "the new link's date";
    EXPECT_EQ(after.cursor_shape, CursorShapes.hidden);
    // Unlike opening a file through F9, a link switch keeps the highlight where it was.
    EXPECT_EQ(HighlightedCell(after), (GridCell{2, 2}));
    EXPECT_EQ(ScreenRowBytes(after, 9, 73, 74), Glyphs("1_")) << "the new table is shown";
    // Row 1 of link 1 shows "alpha" here, so 20 empty places prove that the table on the screen
    // has been replaced.
    EXPECT_EQ(ScreenRowBytes(after, 8, 11, 30), Glyphs(std::string(20, '_')));
    // Several cases open ABCDEFGH.!00. Without the removal the next one would find the file
    // already there, and the link count would no longer be 2.
    std::remove(c.file.c_str());
  }
}

// Links of three or more digits: the prompt shows the whole number, Enter on it keeps the
// link, and a shorter number afterwards gives the header its blanks and ornament back.
TEST_F(LinkSwitchTest, ALongLinkNumberIsShownWholeAndKeptByEnter) {
  WriteFileBytes("FOO.!01", FooImage());
  // The Backspace deletes the default "1", then "-1" gives 65535. The short base name FOO leaves
  // room for all five digits.
  const std::vector<int> to_65535 = {'L', kKeyBackspace, '-', '1', kKeyEnter};
  const std::vector<int> keep = {'L', kKeyEnter};
  // Each new number is typed into an emptied field.
  const std::vector<int> clear = {kKeyBackspace, kKeyBackspace, kKeyBackspace, kKeyBackspace,
                                  kKeyBackspace};
  // Five Backspaces empty the longest number, 65535; on "1000" the fifth meets an empty field and
  // does nothing.
  const std::vector<int> to_1000 = Script({{'L'}, clear, Typed("1000"), {kKeyEnter}});
  const std::vector<int> to_7 = Script({{'L'}, clear, Typed("7"), {kKeyEnter}});
  const std::vector<int> keys = Script({to_65535, keep, to_1000, to_7, {kKeyEsc}});
  const RecordedSession session = RecordSession("FOO", keys);

  const ConsoleScreen& at_long_prompt = session.before_key[to_65535.size() + 1];
  EXPECT_EQ(ScreenRowBytes(at_long_prompt, 2, 71, 75), "65535") << "the default is shown whole";
  // The number fills columns 71 to 75, so the cursor stays on its last digit; after a one-digit
  // default it stands behind it, in column 72.
  EXPECT_EQ(at_long_prompt.cursor_column, 75);
  const ConsoleScreen& kept = session.before_key[to_65535.size() + keep.size()];
  EXPECT_EQ(ScreenRowBytes(kept, 2, 71, 75), "65535");
  EXPECT_TRUE(FileExists("FOO.!65535"));
  // A prompt that kept just the first two digits of its default would open link 65 on Enter.
  EXPECT_FALSE(FileExists("FOO.!65")) << "Enter on the default opened another link";

  const ConsoleScreen& at_1000 = session.before_key[to_65535.size() + keep.size() + to_1000.size()];
  // Four digits reach column 74 and cover the first of the ornament's two columns, 74 and 75, so
  // its second one must be back.
  EXPECT_EQ(ScreenRowBytes(at_1000, 2, 71, 75), "1000\xB2") << "the ornament's last column";
  EXPECT_TRUE(FileExists("FOO.!1000"));

  const ConsoleScreen& after = session.before_key.back();
  EXPECT_EQ(ScreenRowBytes(after, 2, 71, 75), "7  \xDB\xB2");
  // The row's bytes say nothing about colour, so the blanks and the ornament are checked for it
  // one by one. The unary plus promotes the value to int, so that a failure prints a number.
  for (int column = 72; column <= 75; ++column)
    EXPECT_EQ(+after.cells[1][column - 1].foreground, kLightGreen) << "column " << column;
  EXPECT_TRUE(FileExists("FOO.!07"));
}

// A name kept as typed (FOO.!1 rather than FOO.!01): L, Esc reloads that very file.
TEST_F(LinkSwitchTest, LThenEscKeepsANameNotInTheTwoDigitForm) {
  WriteFileBytes("FOO.!1", FooImage());
  // Rebuilding the name from link number 1 would give the two-digit form FOO.!01, so the reload
  // has to use the name as it was opened.
  const RecordedSession session = RecordSession("FOO.!1", Script({{'L', kKeyEsc}, {kKeyEsc}}));
  EXPECT_FALSE(FileExists("FOO.!01")) << "the switch opened another link";
  EXPECT_EQ(ScreenRowBytes(session.before_key.back(), 8, 11, 15), "alpha");
}

TEST_F(LinkSwitchTest, LThenEscReloadsTheLinkFromDiskDroppingUnsavedEdits) {
  const std::vector<int> keys =
      Script({kDown, kDown, kRight, EditKeys(Typed("unsaved")), {'L', kKeyEsc}, {'S', kKeyEsc}});
  const RecordedSession session = RecordSession("ABCDEFGH", keys);
  const ConsoleScreen& after = session.before_key[keys.size() - 2];
  EXPECT_EQ(HighlightedCell(after), (GridCell{2, 3}));
  // The field is 40 wide: three shown characters and 37 empty places, with no trace of "unsaved".
  EXPECT_EQ(ScreenRowBytes(after, 10, 32, 71), Glyphs("H\xAEI" + std::string(37, '_')));
  EXPECT_EQ(ScreenRowBytes(after, 2, 71, 73), "1  ");
  EXPECT_EQ(ScreenRowBytes(after, 3, 21, 34), "11-30-1994    ");
  EXPECT_EQ(ScreenRowBytes(after, 3, 71, 72), "1 ");
  EXPECT_EQ(ReadFileBytes("ABCDEFGH.!01"), FooImage()) << "S saved the reloaded table";
}

}  // namespace
