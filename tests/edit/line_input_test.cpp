// The one-line input: key scripts run at a fixed place on the memory console; the result, the
// field's glyphs and colours, the cursor and the bells are checked.
#include "edit/line_input.h"

#include <string>
#include <vector>

#include "console/keys.h"
#include "console/memory/memory.h"
#include "console/screen.h"
#include "tests/support/editing.h"
#include "tests/support/harness.h"
#include "tests/support/keys.h"

namespace {

// Columns and rows count from 1. ExpectOnlyFieldWritten needs at least one free column on each
// side of the field and a row above and below it, so a new place or a wider case must keep kX0 +
// width within kScreenColumns.
constexpr int kX0 = 30;
constexpr int kY0 = 5;
// Set before each run and compared afterwards, so a run that leaves another cursor shape behind is
// noticed.
constexpr std::uint16_t kShapeBefore = 0x0D0E;

struct Outcome {
  std::string result;
  int bells = 0;
};

// Runs LineInput at (kX0, kY0) in green on black with the keys.
Outcome RunLineInput(const std::string& default_text, int width, const std::vector<int>& keys) {
  // A new console for each run: the checks for blanks around the field and the bell counts, which
  // the table gives per case, rely on nothing being left from the case before.
  StartMemoryConsole();
  SetForeground(kGreen);
  SetBackground(kBlack);
  SetConsoleCursorShape(kShapeBefore);
  GotoXY(kX0, kY0);
  Outcome outcome;
  // The result leaves the lambda through the captured outcome, as a std::string of its own.
  RunWithKeys(keys, [&] {
    outcome.result = std::string(
        TextView(LineInput(default_text, static_cast<std::uint16_t>(width), Place::kLinkPrompt)));
  });
  outcome.bells = Screen.bells;
  return outcome;
}

// Nothing outside the field's columns of its row, nor on the rows around it, was written.
void ExpectOnlyFieldWritten(int width) {
  EXPECT_EQ(RowBytes(kY0, 1, kX0 - 1), std::string(kX0 - 1, ' '));
  // Both ends of the range count, hence the + 1: with width 12 the field takes columns 30 to 41,
  // and the blanks run from 42 to the last column, kScreenColumns - 41 of them.
  EXPECT_EQ(RowBytes(kY0, kX0 + width, kScreenColumns),
            std::string(kScreenColumns - kX0 - width + 1, ' '));
  EXPECT_EQ(RowBytes(kY0 - 1), std::string(kScreenColumns, ' '));
  EXPECT_EQ(RowBytes(kY0 + 1), std::string(kScreenColumns, ' '));
  // The shaded rest of the field must have the caller's colours too, not just the typed text.
  for (int column = kX0; column < kX0 + width; ++column) {
    EXPECT_EQ(CellAt(column, kY0).foreground, kGreen) << "column " << column;
    EXPECT_EQ(CellAt(column, kY0).background, kBlack) << "column " << column;
  }
}

// One run from default_text to Enter. The result holds the text alone, while field also shows the
// unused columns, as _.
struct LineCase {
  const char* name;
  std::string default_text;
  int width;
  std::vector<int> keys;  // Enter follows them
  std::string result;
  // Must be exactly width characters long, because the test compares that many columns.
  std::string field;  // Glyphs pattern over the width
  // Counts from 1 and never exceeds width: after "ab" it is 3 in a field of 5, but 2 in a field of
  // 2, where there is no column after the text.
  int p;              // cursor position in the field at the end
  int bells;
};

// The full field explains most results. From "1" in width 2, 7 gives "17" and the cursor has to
// stay on position 2, so 8 lands on the 7 and gives "18". Inserting x at position 2 of "abc" in
// width 3 makes "axbc", cut to "axb". Cases with kIns test overwriting, since a call starts out
// inserting.
const LineCase kLineCases[] = {
    {"empty default shows the whole field shaded", "", 12, {}, "", "____________", 1, 0},
    {"Backspace and Del on an empty text ring", "", 12, Script({{kKeyBackspace}, kDel}), "",
     "____________", 1, 2},
    {"a digit typed after a one-digit default fills the field and the cursor stays",
     "1",
     2,
     {'7'},
     "17",
     "17",
     2,
     0},
    {"a further digit replaces the second", "1", 2, {'7', '8'}, "18", "18", 2, 0},
    {"full field: the cursor starts on the last character, which a digit replaces",
     "12",
     2,
     {'5'},
     "15",
     "15",
     2,
     0},
    {"full field: the same in overwrite mode", "12", 2, Script({kIns, {'5'}}), "15", "15", 2, 0},
    {"full field: Backspace removes the last character and the cursor stays",
     "12",
     2,
     {kKeyBackspace},
     "1",
     "1_",
     2,
     0},
    {"full field, insert at position 1: the last character drops out", "12", 2,
     Script({kHome, {'9'}}), "91", "91", 2, 0},
    {"full field, overwrite at position 1 replaces the first", "12", 2,
     Script({kIns, kHome, {'9'}}), "92", "92", 2, 0},
    {"full field of 3, insert inside: the last character drops out", "abc", 3,
     Script({kHome, kRight, {'x'}}), "axb", "axb", 3, 0},
    {"insert inside a text that has room", "ac", 12, Script({kLeft, {'b'}}), "abc", "abc_________",
     3, 0},
    {"overwrite inside a text", "abc", 12, Script({kIns, kHome, {'x'}}), "xbc", "xbc_________", 2,
     0},
    {"Backspace inside the text removes the character before the cursor", "abc", 12,
     Script({kLeft, {kKeyBackspace}}), "ac", "ac__________", 2, 0},
    {"Backspace after the text", "", 12, {'a', 'b', kKeyBackspace}, "a", "a___________", 2, 0},
    {"Backspace on position 1 rings and changes nothing", "abc", 12,
     Script({kHome, {kKeyBackspace}}), "abc", "abc_________", 1, 1},
    {"Del removes the character under the cursor", "abc", 12, Script({kHome, kDel}), "bc",
     "bc__________", 1, 0},
    {"Shift+Del is Del at a prompt", "abc", 12, Script({kHome, Ext(kScanShiftDel)}), "bc",
     "bc__________", 1, 0},
    {"Del after the text does nothing, silently", "abc", 12, kDel, "abc", "abc_________", 4, 0},
    {"Left at 1 and Right at the end do nothing; End goes after the text", "ab", 5,
     Script({kHome, kLeft, kEnd, kRight}), "ab", "ab___", 3, 0},
    {"End in a full field stops on the last character", "ab", 2, Script({kHome, kEnd}), "ab", "ab",
     2, 0},
    {"Right on the last character of a full field stays there", "ab", 2, Script({kRight, {'c'}}),
     "ac", "ac", 2, 0},
    {"Right moves inside the text", "abc", 12, Script({kHome, kRight}), "abc", "abc_________", 2,
     0},
    {"characters beyond ASCII ring the bell and are not typed", "ab", 5,
     Script({{130, 174}, kHome, {255}}), "ab", "ab___", 1, 3},
    {"Tab, control codes, DEL and function keys are ignored without a bell", "ab", 5,
     Script({{kKeyTab, kKeyCtrlA, kKeyCtrlB, 127},
             Ext(kScanF2),
             Ext(kScanF9),
             Ext(kScanF10),
             Ext(kScanUp),
             Ext(kScanDown),
             Ext(kScanPageUp),
             Ext(kScanPageDown),
             Ext(kScanF12),
             Ext(84),     // Shift+F1, as a PC keyboard sends it
             Ext(112)}),  // Alt+F9
     "ab", "ab___", 3, 0},
    // A paste's Enter and Esc neither accept nor cancel: only its printable characters count.
    {"a paste types its printable characters; its line breaks and Esc do nothing", "", 12,
     Paste("AB\rC\x1b\nD\x7f"), "ABCD", "ABCD________", 5, 0},
    {"a paste into a full link field is typed as keys would be", "1", 2, Paste("23"), "13", "13", 2,
     0},
};

TEST(LineInputTest, KeyTable) {
  for (const LineCase& c : kLineCases) {
    SCOPED_TRACE(c.name);
    // Enter is added here, so a case's own keys must not end the input early, or keys would be
    // left over.
    const Outcome outcome = RunLineInput(c.default_text, c.width, Script({c.keys, {kKeyEnter}}));
    EXPECT_EQ(outcome.result, c.result);
    EXPECT_EQ(RowText(kY0, kX0, kX0 + c.width - 1), Cp437ToUtf8(Glyphs(c.field)));
    // Position 1 is column kX0 itself, so p = 3 means column 32.
    EXPECT_EQ(WhereX(), kX0 + c.p - 1);
    EXPECT_EQ(WhereY(), kY0);
    EXPECT_EQ(outcome.bells, c.bells);
    EXPECT_EQ(Screen.cursor_shape, kShapeBefore);
    ExpectOnlyFieldWritten(c.width);
  }
}

// Backspace empties the field and 3 goes to position 1, which leaves the cursor on position 2,
// column 31. The result is still "7", so after Esc the screen and the returned text differ.
TEST(LineInputTest, EscAfterEditsReturnsTheDefaultWhileTheFieldShowsTheEdits) {
  const Outcome outcome = RunLineInput("7", 2, {kKeyBackspace, '3', kKeyEsc});
  EXPECT_EQ(outcome.result, "7");
  EXPECT_EQ(RowBytes(kY0, kX0, kX0 + 1), Glyphs("3_"));
  EXPECT_EQ(WhereX(), kX0 + 1);
}

TEST(LineInputTest, EveryCallStartsInInsertModeAndLeavesTheLastIns) {
  // Starts from the opposite mode, so that the result tells them apart: inserting x before "ab"
  // gives "xab", overwriting would give "xb".
  InsertMode = false;
  Outcome outcome = RunLineInput("ab", 5, Script({kHome, {'x', kKeyEnter}}));
  EXPECT_EQ(outcome.result, "xab");
  EXPECT_TRUE(InsertMode);

  outcome = RunLineInput("ab", 5, Script({kIns, {kKeyEnter}}));
  // Has to be checked before the next run, which switches InsertMode on again.
  EXPECT_FALSE(InsertMode) << "Ins is not undone at return";
  EXPECT_EQ(Screen.cursor_shape, kShapeBefore) << "Ins does not change the cursor shape";

  // The run before ended in overwrite mode; "yab" rather than "yb" shows that this did not carry
  // over into the new call.
  outcome = RunLineInput("ab", 5, Script({kHome, {'y', kKeyEnter}}));
  EXPECT_EQ(outcome.result, "yab");
}

}  // namespace
