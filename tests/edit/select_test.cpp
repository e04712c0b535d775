// Selecting and deselecting grid cells: the drawing of a cell in both states, the copy into the
// edit buffers, and the commit of a changed buffer into the table, MH conversion included.
#include "edit/select.h"

#include <cstring>
#include <string>
#include <vector>

#include "console/memory/memory.h"
#include "console/screen.h"
#include "screen/frame.h"
#include "tests/support/editing.h"
#include "tests/support/harness.h"
#include "track/table.h"

namespace {

// Checks selecting and committing grid cells against a memory console that is started afresh for
// each test. A test builds a table image, loads it with SetTableBytes and passes the SelectedCell
// from SelectCell on to CommitCell. Between the two calls, the text being edited lives in the
// shared CellBuffers. Where the table matters, the test makes the expected change in its own image
// and compares all the table's bytes, so a stray write to another field shows up too.
class SelectTest : public ::testing::Test {
 protected:
  void SetUp() override { StartMemoryConsole(); }

  // Selects the cell, puts edited into edit_buffer as the cell editor would leave it (zeros
  // after the text) and deselects the cell.
  static void Visit(int column, int row, const std::string& edited) {
    const SelectedCell selected = SelectCell(column, row);
    // The buffer is overwritten only after SelectCell, which fills it with the cell's old text.
    // Without the clearing, a shorter edit would keep the old tail: "ABCDE" over a 20-letter text
    // would still end in "FGH...". The copy has no bounds check, so edited must fit in
    // edit_buffer.
    std::memset(CellBuffers.edit_buffer, 0, sizeof CellBuffers.edit_buffer);
    std::memcpy(CellBuffers.edit_buffer, edited.data(), edited.size());
    CommitCell(selected);
  }
};

// Every position of the cell is drawn in white on the background.
void ExpectCellColours(int column, int row, std::uint8_t background) {
  for (int i = 0; i < CellWidth(column); ++i) {
    // Table row 1 lies on screen row 8, hence the 7.
    const ScreenCell& cell = CellAt(CellScreenColumn(column) + i, row + 7);
    EXPECT_EQ(cell.foreground, kWhite) << "position " << i + 1;
    EXPECT_EQ(cell.background, background) << "position " << i + 1;
  }
}

TEST_F(SelectTest, SelectAndDeselectWithoutAnEditLeaveTheTableAsItWas) {
  // Every MH value 0-255 passes through some row; bytes after a field's first zero are kept.
  for (int round = 0; round < 16; ++round) {
    std::string image = NewTrackImage();
    for (int entry = 1; entry <= 16; ++entry)
      PutMH(image, entry, static_cast<unsigned char>(round * 16 + entry - 1));
    // The explicit length keeps the bytes after the zero; built from the literal alone, the string
    // would end at "AB".
    PutField(image, 1, 1, std::string("AB\0CD", 5));
    PutField(image, 2, 2, std::string("H\rI\0\x07X", 6));
    PutField(image, 3, 1, std::string(20, 'T'));
    PutField(image, 3, 2, std::string(40, 'R'));
    SetTableBytes(image);
    for (int row = 1; row <= 16; ++row)
      for (int column = 1; column <= 3; ++column) {
        CommitCell(SelectCell(column, row));
      }
    EXPECT_EQ(TableBytes(), image) << "MH values from " << round * 16;
  }
}

struct DrawCase {
  int column;
  std::string field;  // the Track or Reply String; for column 3 the MH byte's text
  unsigned char mh;
  std::string shown;  // Glyphs pattern
};

TEST_F(SelectTest, FullOneShortAndEmptyCellsAreShadedSelectedAndNot) {
  const DrawCase cases[] = {
      {1, std::string(20, 'a'), 1, std::string(20, 'a')},
      {1, std::string(19, 'a'), 1, std::string(19, 'a') + "_"},
      {1, "", 1, std::string(20, '_')},
      {2, std::string(40, 'b'), 1, std::string(40, 'b')},
      {2, std::string(39, 'b'), 1, std::string(39, 'b') + "_"},
      {2, "", 1, std::string(40, '_')},
      {3, "", 42, "42"},
      {3, "", 7, "7_"},
      {3, "", 0, "0_"},
  };
  for (const DrawCase& c : cases) {
    SCOPED_TRACE("column " + std::to_string(c.column) + ", text \"" + c.field + "\", MH " +
                 std::to_string(c.mh));
    std::string image = NewTrackImage();
    // Column 3 has no text field of its own; its text comes from the MH byte.
    if (c.column != 3) PutField(image, 5, c.column, c.field);
    PutMH(image, 5, c.mh);
    SetTableBytes(image);

    const SelectedCell selected = SelectCell(c.column, 5);
    EXPECT_EQ(CellGlyphs(c.column, 5), Glyphs(c.shown));
    ExpectCellColours(c.column, 5, kRed);
    // The console's current colours are checked as well as the cell's, because later writes take
    // them over.
    EXPECT_EQ(Screen.foreground, kWhite);
    EXPECT_EQ(Screen.background, kRed);

    CommitCell(selected);
    EXPECT_EQ(CellGlyphs(c.column, 5), Glyphs(c.shown));
    ExpectCellColours(c.column, 5, kBlack);
    EXPECT_EQ(Screen.foreground, kWhite);
    EXPECT_EQ(Screen.background, kBlack);
  }
}

TEST_F(SelectTest, SelectFillsBothBuffersWithTheTextAndZerosAfterIt) {
  std::string image = NewTrackImage();
  PutField(image, 2, 2, std::string("Hi\0junk", 7));
  SetTableBytes(image);
  // The two fills differ from zero and from each other, so zeros found after "Hi" must have been
  // written by SelectCell.
  std::memset(CellBuffers.edit_buffer, 0xFF, sizeof CellBuffers.edit_buffer);
  std::memset(CellBuffers.saved_buffer, 0xEE, sizeof CellBuffers.saved_buffer);
  const SelectedCell selected = SelectCell(2, 2);
  EXPECT_EQ(SavedBufferBytes(), ZeroPadded("Hi"));
  EXPECT_EQ(EditBufferBytes(), ZeroPadded("Hi"));

  CommitCell(selected);
  std::memset(CellBuffers.edit_buffer, 0xFF, sizeof CellBuffers.edit_buffer);
  SelectCell(3, 2);  // MH 1
  EXPECT_EQ(SavedBufferBytes(), ZeroPadded("1"));
  EXPECT_EQ(EditBufferBytes(), ZeroPadded("1"));
}

TEST_F(SelectTest, AReplyStringsCarriageReturnShowsAsAMarkAndSurvivesAnEditElsewhere) {
  std::string image = NewTrackImage();
  PutField(image, 4, 2, "H\rI");
  SetTableBytes(image);
  const SelectedCell selected = SelectCell(2, 4);
  EXPECT_EQ(CellGlyphs(2, 4), Glyphs("H\xAEI" + std::string(37, '_')));
  EXPECT_EQ(EditBufferBytes(), ZeroPadded("H\rI")) << "the buffer holds the byte, not the mark";
  CommitCell(selected);
  EXPECT_EQ(CellGlyphs(2, 4), Glyphs("H\xAEI" + std::string(37, '_')));

  Visit(2, 4, "H\rIJ");
  PutField(image, 4, 2, "H\rIJ");
  EXPECT_EQ(TableBytes(), image);
  EXPECT_EQ(CellGlyphs(2, 4), Glyphs("H\xAEIJ" + std::string(36, '_')));
}

TEST_F(SelectTest, ControlBytesFromAFileAreDrawnAsGlyphsInsideTheirCell) {
  std::string image = NewTrackImage();
  PutField(image, 6, 1, "A\x07\x08\n\rB");
  PutField(image, 6, 2, "C\x07\x08\n\rD");
  SetTableBytes(image);
  // Both cells are selected before either is committed, so column 1 is committed while the shared
  // buffers hold column 2's text. The table must still come out unchanged.
  SelectedCell selected[2];
  for (const bool on : {true, false}) {
    SCOPED_TRACE(on ? "selected" : "not selected");
    for (int column = 1; column <= 2; ++column) {
      if (on)
        selected[column - 1] = SelectCell(column, 6);
      else
        CommitCell(selected[column - 1]);
    }
    EXPECT_EQ(CellGlyphs(1, 6), Glyphs("A\x07\x08\n\rB" + std::string(14, '_')));
    // The literal is split before "D" because D is a hex digit and would otherwise be read as part
    // of the \xAE escape.
    EXPECT_EQ(CellGlyphs(2, 6), Glyphs("C\x07\x08\n\xAE"
                                       "D" +
                                       std::string(34, '_')));
    // Table row 6 is screen row 13; a line feed carried out instead of drawn could spill into row
    // 14.
    EXPECT_EQ(RowBytes(14), std::string(kScreenColumns, ' ')) << "the row below is untouched";
    EXPECT_EQ(Screen.bells, 0);
  }
  EXPECT_EQ(TableBytes(), image);
}

struct MHCase {
  std::string typed;
  unsigned char stored;
  std::string after_edit;   // what the deselect draws
  std::string next_select;  // what the following select draws
};

TEST_F(SelectTest, AnEditedMHTextIsStoredAsItsDigitsAndShownAsTypedUntilTheNextSelect) {
  // A character that is not a digit counts as zero in its place: "4x" gives 40 and "x4" gives 4. A
  // missing second character adds no place, so "5" gives 5, not 50.
  const MHCase cases[] = {
      {"07", 7, "07", "7_"}, {"4x", 40, "4x", "40"}, {"x4", 4, "x4", "4_"},
      {" 7", 7, " 7", "7_"}, {"", 0, "__", "0_"},    {"99", 99, "99", "99"},
      {"5", 5, "5_", "5_"},  {"$1", 1, "$1", "1_"},  {"-3", 3, "-3", "3_"},
  };
  for (const MHCase& c : cases) {
    SCOPED_TRACE("typed \"" + c.typed + "\"");
    std::string image = NewTrackImage();
    // 55 is neither typed nor expected in any case, so every case has to change the byte.
    PutMH(image, 9, 55);
    SetTableBytes(image);
    Visit(3, 9, c.typed);
    PutMH(image, 9, c.stored);
    EXPECT_EQ(TableBytes(), image);
    EXPECT_EQ(CellGlyphs(3, 9), Glyphs(c.after_edit));
    const SelectedCell selected = SelectCell(3, 9);
    EXPECT_EQ(CellGlyphs(3, 9), Glyphs(c.next_select));
    CommitCell(selected);
    EXPECT_EQ(TableBytes(), image);
  }
}

TEST_F(SelectTest, AnMHByteAbove99ShowsTheOverflowMarkAndIsKeptUntilEdited) {
  for (const unsigned char mh : {100, 150, 255}) {
    SCOPED_TRACE("MH " + std::to_string(mh));
    std::string image = NewTrackImage();
    PutMH(image, 3, mh);
    SetTableBytes(image);
    const SelectedCell selected = SelectCell(3, 3);
    EXPECT_EQ(CellGlyphs(3, 3), "##");
    EXPECT_EQ(EditBufferBytes(), ZeroPadded("##"));
    // The mark holds no digits, so converting "##" would lose the value. An unedited commit must
    // therefore leave the byte alone.
    CommitCell(selected);
    EXPECT_EQ(CellGlyphs(3, 3), "##");
    EXPECT_EQ(TableBytes(), image);

    Visit(3, 3, "42");
    PutMH(image, 3, 42);
    EXPECT_EQ(TableBytes(), image);
  }
}

TEST_F(SelectTest, ATrackStringEditedShorterLeavesZerosAfterTheNewText) {
  std::string image = NewTrackImage();
  PutField(image, 16, 1, "ABCDEFGHIJKLMNOPQRST");
  SetTableBytes(image);
  // The new text is a prefix of the old one, so the edit shows only from position 6 on, where a
  // zero replaces "F".
  Visit(1, 16, "ABCDE");
  PutField(image, 16, 1, "ABCDE");  // zeros in positions 6-20
  EXPECT_EQ(TableBytes(), image);
  EXPECT_EQ(CellGlyphs(1, 16), Glyphs("ABCDE" + std::string(15, '_')));
}

TEST_F(SelectTest, AnEditOfAFieldWithBytesAfterItsZeroWritesZerosOverThem) {
  std::string image = NewTrackImage();
  PutField(image, 1, 1, std::string("AB\0CD", 5));
  SetTableBytes(image);
  // The X lands on the zero that ended the old text. If the bytes behind it stayed, the field
  // would read "ABXCD".
  Visit(1, 1, "ABX");
  PutField(image, 1, 1, "ABX");
  EXPECT_EQ(TableBytes(), image);
}

}  // namespace
