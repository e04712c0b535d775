// The cell editor run on a selected cell of the memory console: the buffer it leaves, the cell
// on screen, the cursor position and shape, and the bells.
#include "edit/cell_editor.h"

#include <string>
#include <vector>

#include "console/keys.h"
#include "console/memory/memory.h"
#include "console/screen.h"
#include "edit/line_input.h"
#include "edit/select.h"
#include "screen/cursor.h"
#include "screen/frame.h"
#include "tests/support/editing.h"
#include "tests/support/harness.h"
#include "tests/support/keys.h"
#include "track/table.h"

namespace {

constexpr int kRow = 5;

// The image with the cell's initial content in row kRow: a text field, or for column 3 the MH
// byte whose text the cell shows.
std::string ImageWithCell(int column, const std::string& text) {
  std::string image = NewTrackImage();
  if (column == 3)
    PutMH(image, kRow, static_cast<unsigned char>(text.empty() ? 0 : std::stoi(text)));
  else
    PutField(image, kRow, column, text);
  return image;
}

// Selects the cell as the grid editor does before an edit and runs the editor on it with the
// keys; InsertMode is left set, so every run also shows that the editor starts in overwrite.
// Returns the cell's screen row as it was before the editor ran.
SelectedCell edited_cell;  // what EditCell selected

std::string EditCell(int column, const std::string& image, const std::vector<int>& keys) {
  StartMemoryConsole();
  InitCursorShapes();
  SetTableBytes(image);
  SetCursorShape(CursorShapes.standard);
  edited_cell = SelectCell(column, kRow);
  GotoXY(CellScreenColumn(column), CellScreenRow(kRow));
  InsertMode = true;
  const std::string row_before = RowBytes(CellScreenRow(kRow));
  RunWithKeys(keys, [&] { EditCellField(edited_cell); });
  return row_before;
}

struct EditCase {
  const char* name;
  int column;
  std::string initial;
  std::vector<int> keys;  // the last one ends the editor
  std::string buffer;     // the text edit_buffer holds at the end; zeros follow it
  std::string shown;      // Glyphs pattern of the cell at the end
  int p;                  // cursor position in the cell at the end
  int bells;
};

const std::string k39 = std::string(38, 'r') + "y";
const std::string k40 = k39 + "z";
const std::string k20 = "ABCDEFGHIJKLMNOPQRST";

const EditCase kEditCases[] = {
    {"an empty Track String is all shade and the cursor is on position 1", 1, "", kF10, "",
     std::string(20, '_'), 1, 0},
    {"40 characters: the cursor starts on the 40th, which a character replaces", 2, k40,
     Script({{'x'}, kF10}), k39 + "x", k39 + "x", 40, 0},
    {"40 characters: the same in insert mode", 2, k40, Script({kIns, {'x'}, kF10}), k39 + "x",
     k39 + "x", 40, 0},
    {"40 characters: Backspace removes the 40th and the cursor stays on 40", 2, k40,
     Script({{kKeyBackspace}, kF10}), k39, k39 + "_", 40, 0},
    {"39 characters: Del at the end does nothing", 2, k39, Script({kDel, kF10}), k39, k39 + "_", 40,
     0},
    {"39 characters: a character is appended and the cursor stays on 40", 2, k39,
     Script({{'x'}, kF10}), k39 + "x", k39 + "x", 40, 0},
    {"Enter in overwrite mode inside the text stores 174", 1, "abcd",
     Script({kHome, kRight, {kKeyEnter}, kF10}),
     "a\xAE"
     "cd",
     "a\xAE"
     "cd" +
         std::string(16, '_'),
     3, 0},
    {"Esc is stored as 27 and editing goes on", 1, "", Script({{kKeyEsc, 'a'}, kF10}),
     "\x1B"
     "a",
     "\x1B"
     "a" +
         std::string(18, '_'),
     3, 0},
    {"a Reply String's 13 shows as the mark and stays 13 when another character is typed", 2,
     "H\rI", Script({{'J'}, kF10}), "H\rIJ", "H\xAEIJ" + std::string(36, '_'), 5, 0},
    {"Backspace inside a 4-character text", 1, "abcd",
     Script({kHome, kRight, kRight, {kKeyBackspace}, kF10}), "acd", "acd" + std::string(17, '_'), 2,
     0},
    {"insert at position 1 of a full MH cell pushes the last character out", 3, "12",
     Script({kIns, kHome, {'9'}, kF10}), "91", "91", 2, 0},
    {"a full MH cell: the character replaces the last one", 3, "12", Script({{'5'}, kF10}), "15",
     "15", 2, 0},
    {"Enter in a full MH cell replaces the last character", 3, "12", Script({{kKeyEnter}, kF10}),
     "1\xAE", "1\xAE", 2, 0},
    {"End in a full cell stops on the last character", 3, "12", Script({kHome, kEnd, {'5'}, kF10}),
     "15", "15", 2, 0},
    {"Right on the last character of a full cell stays there", 3, "12",
     Script({kRight, {'5'}, kF10}), "15", "15", 2, 0},
    {"insert inside a full Track String pushes its last character out", 1, k20,
     Script({kIns, kHome, {'x'}, kF10}), "x" + k20.substr(0, 19), "x" + k20.substr(0, 19), 2, 0},
    {"insert inside a text that has room", 1, "ac", Script({kIns, kLeft, {'b'}, kF10}), "abc",
     "abc" + std::string(17, '_'), 3, 0},
    {"overwrite inside a text", 1, "abc", Script({kHome, {'x'}, kF10}), "xbc",
     "xbc" + std::string(17, '_'), 2, 0},
    {"Del removes the character under the cursor", 1, "abc", Script({kHome, kDel, kF10}), "bc",
     "bc" + std::string(18, '_'), 1, 0},
    {"Shift+Del is Del in a cell", 1, "abc", Script({kHome, Ext(kScanShiftDel), kF10}), "bc",
     "bc" + std::string(18, '_'), 1, 0},
    // The grid's find, copy, cut, paste and move keys: Ctrl+Ins, Alt+6, Ctrl+Up, Ctrl+Down, F3,
    // Ctrl+F, Ctrl+K, Ctrl+U. "/" is a character.
    {"the grid's commands do nothing in a cell, where / is typed", 1, "ab",
     Script({Ext(kScanCtrlIns),
             Ext(kScanAlt6),
             Ext(kScanCtrlUp),
             Ext(kScanCtrlDown),
             Ext(kScanF3),
             {kKeyCtrlF, kKeyCtrlK, kKeyCtrlU, '/'},
             kF10}),
     "ab/", "ab/" + std::string(17, '_'), 4, 0},
    {"Backspace and Del on an empty cell ring", 1, "", Script({{kKeyBackspace}, kDel, kF10}), "",
     std::string(20, '_'), 1, 2},
    {"Backspace on position 1 rings and changes nothing", 1, "ab",
     Script({kHome, {kKeyBackspace}, kF10}), "ab", "ab" + std::string(18, '_'), 1, 1},
    {"Left at 1 and Right after the text do nothing", 1, "ab",
     Script({kHome, kLeft, kEnd, kRight, kF10}), "ab", "ab" + std::string(18, '_'), 3, 0},
    {"Up, Down, Page Up, Page Down, other function keys and codes are ignored silently", 1, "ab",
     Script({Ext(kScanUp),
             Ext(kScanDown),
             Ext(kScanPageUp),
             Ext(kScanPageDown),
             Ext(kScanF2),
             Ext(kScanF8),
             Ext(kScanF11),
             Ext(kScanF12),
             Ext(92),   // Shift+F9, as a PC keyboard sends it
             Ext(103),  // Ctrl+F10
             Ext(kScanUnknown),
             {kKeyTab, 3, 127},
             kF10}),
     "ab", "ab" + std::string(18, '_'), 3, 0},
    // é (130), « (174) and the code of a character without a byte (255) are not typed.
    {"characters beyond ASCII ring the bell, in both modes", 1, "ab",
     Script({{128, 130}, kHome, {174, 200}, Ext(kScanIns), {255}, kF10}), "ab",
     "ab" + std::string(18, '_'), 1, 5},
    {"F9 after edits restores the buffer while the screen still shows the edits", 1, "abc",
     Script({{'x'}, kHome, {'y'}, kF9}), "abc", "ybcx" + std::string(16, '_'), 2, 0},
    {"Ctrl+A keeps the edits",
     1,
     "abc",
     {'x', kKeyCtrlA},
     "abcx",
     "abcx" + std::string(16, '_'),
     5,
     0},
    {"Ctrl+B restores the buffer",
     1,
     "abc",
     {'x', kKeyCtrlB},
     "abc",
     "abcx" + std::string(16, '_'),
     5,
     0},
    // The editor ends on the code it holds, which for an extended key is its scan code.
    {"an extended key with scan code 1 keeps the edits", 1, "abc", Script({{'x'}, Ext(1)}), "abcx",
     "abcx" + std::string(16, '_'), 5, 0},
    {"an extended key with scan code 2 restores the buffer", 1, "abc", Script({{'x'}, Ext(2)}),
     "abc", "abcx" + std::string(16, '_'), 5, 0},
    // A paste types its printable characters at the cursor; nothing else of it acts or is stored.
    {"a paste is typed at the cursor, over the text in overwrite mode", 1, "abcd",
     Script({kHome, kRight, Paste("XY"), kF10}), "aXYd", "aXYd" + std::string(16, '_'), 4, 0},
    {"a paste is typed at the cursor, into the text in insert mode", 1, "abcd",
     Script({kIns, kHome, kRight, Paste("XY"), kF10}), "aXYbcd", "aXYbcd" + std::string(14, '_'), 4,
     0},
    {"a paste's line breaks, Esc, Ctrl+A, Ctrl+B, Backspace and bell are dropped", 2, "",
     Script({Paste("one\r\ntwo\x1b\x01\x02\x7f\x08\x07!\xAE"), kF10}), "onetwo!",
     "onetwo!" + std::string(33, '_'), 8, 0},
    {"a paste longer than the cell fills it as typing would: the last character typed stays last",
     1, "", Script({Paste(std::string(30, 'p') + "Z"), kF10}), std::string(19, 'p') + "Z",
     std::string(19, 'p') + "Z", 20, 0},
    {"a paste into an MH cell is typed as keys would be", 3, "", Script({kHome, Paste("4x"), kF10}),
     "4x", "4x", 2, 0},
    {"an empty paste changes nothing and the edit goes on", 1, "ab",
     Script({Paste(""), {'c'}, kF10}), "abc", "abc" + std::string(17, '_'), 4, 0},
};

TEST(CellEditorTest, KeyTable) {
  for (const EditCase& c : kEditCases) {
    SCOPED_TRACE(c.name);
    const std::string image = ImageWithCell(c.column, c.initial);
    const std::string row_before = EditCell(c.column, image, c.keys);
    EXPECT_EQ(Cp437ToUtf8(EditBufferBytes()), Cp437ToUtf8(ZeroPadded(c.buffer)));
    EXPECT_EQ(RowText(CellScreenRow(kRow), CellScreenColumn(c.column),
                      CellScreenColumn(c.column) + CellWidth(c.column) - 1),
              Cp437ToUtf8(Glyphs(c.shown)));
    EXPECT_EQ(WhereX(), CellScreenColumn(c.column) + c.p - 1);
    EXPECT_EQ(WhereY(), CellScreenRow(kRow));
    EXPECT_EQ(Screen.bells, c.bells);
    EXPECT_EQ(TableBytes(), image) << "the editor never writes the table";
    // Only the cell's columns changed, and they are white on red.
    const std::string row_after = RowBytes(CellScreenRow(kRow));
    for (int column = 1; column <= kScreenColumns; ++column) {
      const bool inside = column >= CellScreenColumn(c.column) &&
                          column < CellScreenColumn(c.column) + CellWidth(c.column);
      if (!inside) {
        EXPECT_EQ(row_after[column - 1], row_before[column - 1]) << "column " << column;
      } else {
        EXPECT_EQ(CellAt(column, CellScreenRow(kRow)).foreground, kWhite) << "column " << column;
        EXPECT_EQ(CellAt(column, CellScreenRow(kRow)).background, kRed) << "column " << column;
      }
    }
  }
}

// The cursor's shape and the status line's first word show the mode from the first key on.
TEST(CellEditorTest, StartsInOverwriteAndShowsTheModeAtOnceAndAfterEachIns) {
  struct ShapeCase {
    std::vector<int> keys;
    bool insert_mode;
    std::uint16_t CursorShapeSet::*shape;
  };
  const ShapeCase cases[] = {
      {kF10, false, &CursorShapeSet::overwrite},
      {Script({kIns, kF10}), true, &CursorShapeSet::insert},
      {Script({kIns, kIns, kF10}), false, &CursorShapeSet::overwrite},
  };
  for (const ShapeCase& c : cases) {
    SCOPED_TRACE(c.keys.size());
    EditCell(1, NewTrackImage(), c.keys);
    EXPECT_EQ(InsertMode, c.insert_mode);
    EXPECT_EQ(Screen.cursor_shape, CursorShapes.*c.shape);
    EXPECT_EQ(RowBytes(kStatusRow, kEditModeColumn, kEditModeColumn + 2),
              c.insert_mode ? "INS" : "OVR");
  }
}

TEST(CellEditorTest, EditsThatAreCancelledOrCancelOutLeaveTheTableAsItWas) {
  // The bytes after the field's first zero show whether the deselect wrote the field.
  std::string image = NewTrackImage();
  PutField(image, kRow, 1, std::string("AB\0CD", 5));
  PutMH(image, kRow, 37);
  const struct {
    int column;
    std::vector<int> keys;
  } cases[] = {
      {1, Script({{'x', kKeyBackspace}, kF10})},
      {1, Script({kHome, {'x'}, kF9})},
      {1, {'x', kKeyCtrlB}},
      {3, Script({{'9'}, kF9})},
      {3, Script({kHome, {'9'}, kHome, {'3'}, kF10})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("column " + std::to_string(c.column) + ", " + std::to_string(c.keys.size()) +
                 " keys");
    EditCell(c.column, image, c.keys);
    EXPECT_EQ(EditBufferBytes(), SavedBufferBytes());
    CommitCell(edited_cell);
    EXPECT_EQ(TableBytes(), image);
  }
}

}  // namespace
