// Putting a whole text into a cell: what each column keeps of it, and that it is one change.
#include "edit/cell_put.h"

#include <string>

#include "console/memory/memory.h"
#include "edit/history.h"
#include "tests/support/editing.h"
#include "tests/support/harness.h"
#include "track/table.h"

namespace {

class CellPutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartMemoryConsole();
    ForgetChanges();
  }
};

struct PutCase {
  int column;
  std::string text;
  std::string field;  // the Track or Reply String afterwards, as PutField writes it
  unsigned char mh;   // the MH byte afterwards
};

TEST_F(CellPutTest, EachColumnKeepsWhatFitsAndUndoGivesTheCellBackInOneStep) {
  const PutCase cases[] = {
      {1, "WEATHER", "WEATHER", 1},
      {1, std::string(25, 'x'), std::string(20, 'x'), 1},  // cut to the width
      {1, "", "", 1},                                      // a cut empties the cell
      {2,
       "A\rB\x1b"
       "C",
       "A\rB\x1b"
       "C",
       1},  // bytes go in as they are given
      {2, std::string(41, 'r'), std::string(40, 'r'), 1},
      {3, "42", "", 42},
      {3, "7", "", 7},
      {3, "a1b2c3", "", 12},  // digits only, the first two
      {3, "none", "", 0},
      {3, "", "", 0},
  };
  for (const PutCase& c : cases) {
    SCOPED_TRACE("column " + std::to_string(c.column) + ", text \"" + c.text + "\"");
    ForgetChanges();
    std::string before = NewTrackImage();
    PutField(before, 1, 1, std::string("old\0tail", 8));
    PutField(before, 1, 2, "reply");
    PutMH(before, 1, 55);
    SetTableBytes(before);

    PutTextInCell(c.column, 1, c.text);
    std::string after = before;
    if (c.column == 3)
      PutMH(after, 1, c.mh);
    else
      PutField(after, 1, c.column, c.field);
    EXPECT_EQ(TableBytes(), after);

    EXPECT_TRUE(UndoChange().changed);
    EXPECT_EQ(TableBytes(), before) << "one undo takes the whole put back";
    EXPECT_FALSE(UndoChange().changed);
  }
}

TEST_F(CellPutTest, TheSameTextAgainIsNoChange) {
  std::string image = NewTrackImage();
  PutField(image, 3, 2, "same");
  SetTableBytes(image);
  PutTextInCell(2, 3, "same");
  EXPECT_EQ(TableBytes(), image);
  EXPECT_FALSE(UndoChange().changed);
}

}  // namespace
