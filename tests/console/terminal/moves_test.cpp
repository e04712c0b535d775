// The cursor's moves on the terminal: the shortest move the entry offers from where the cursor
// stands to a cell, and where a glyph leaves the cursor, on xterm-256color.
#include "console/terminal/moves.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "console/terminal/entry.h"

namespace {

constexpr int kColumns = 80;

std::string Visible(const Bytes& bytes) {
  std::string shown;
  for (std::size_t i = 0; i < bytes.length; ++i) {
    const unsigned char c = bytes.chars[i];
    if (c == 27)
      shown += "\\E";
    else if (c == '\r')
      shown += "\\r";
    else if (c == '\n')
      shown += "\\n";
    else if (c == '\b')
      shown += "\\b";
    else
      shown += static_cast<char>(c);
  }
  return shown;
}

void LoadXterm() {
  setenv("TERM", "xterm-256color", 1);
  ASSERT_TRUE(LoadTerminalEntry())
      << "no terminfo entry for xterm-256color (Debian package ncurses-term; "
         "scripts/prerequisites.sh test)";
}

constexpr TerminalCursor kUnknown{};
constexpr TerminalCursor At(int row, int column) {
  return TerminalCursor{true, false, row, column};
}
// After a glyph in the last column, with the wrap held back (xenl).
constexpr TerminalCursor WrapPendingAt(int row) {
  return TerminalCursor{true, true, row, kColumns - 1};
}

struct MoveCase {
  const char* what;
  TerminalCursor from;
  int row;
  int column;
  bool glyph_follows;
  const char* expected;
};

const MoveCase kMoves[] = {
    {"from nowhere known: the absolute move", kUnknown, 5, 10, false, "\\E[6;11H"},
    {"from nowhere known to the first cell: home", kUnknown, 0, 0, false, "\\E[H"},
    {"already there", At(3, 10), 3, 10, true, ""},
    {"two right: by count", At(3, 10), 3, 12, true, "\\E[2C"},
    {"one left: a backspace", At(3, 10), 3, 9, true, "\\b"},
    {"three down: line feeds", At(3, 10), 6, 10, true, "\\n\\n\\n"},
    {"the start of the next row: cr and a line feed", At(3, 10), 4, 0, true, "\\r\\n"},
    {"a far cell on another row: the absolute move", At(3, 10), 20, 70, true, "\\E[21;71H"},
    // A pending wrap: the next glyph goes to the start of the next row by itself, and a
    // relative move from there is not reliable, so only absolute ones and cr are used.
    {"wrap pending, a glyph to the next row's start", WrapPendingAt(3), 4, 0, true, ""},
    {"wrap pending, the next row's start, no glyph", WrapPendingAt(3), 4, 0, false, "\\r\\n"},
    {"wrap pending, the cell before: to the column", WrapPendingAt(3), 3, 78, true, "\\E[79G"},
};

TEST(TerminalMovesTest, TheShortestMoveTheEntryOffers) {
  LoadXterm();
  for (const MoveCase& c : kMoves)
    EXPECT_EQ(Visible(CheapestMove(c.from, c.row, c.column, c.glyph_follows)), c.expected)
        << c.what;
}

struct StepCase {
  const char* what;
  bool auto_margins;
  bool wrap_pending;
  int column;
  TerminalCursor expected;
};

const StepCase kSteps[] = {
    {"inside the row: the next column", true, true, 10, At(3, 11)},
    {"last column, am and xenl: the wrap held back", true, true, kColumns - 1, WrapPendingAt(3)},
    {"last column, am alone: the next row's start", true, false, kColumns - 1, At(4, 0)},
    {"last column, no am: not known", false, false, kColumns - 1,
     TerminalCursor{false, false, 3, kColumns - 1}},
};

TEST(TerminalMovesTest, WhereAGlyphLeavesTheCursor) {
  LoadXterm();
  for (const StepCase& c : kSteps) {
    Capabilities.auto_margins = c.auto_margins;
    Capabilities.wrap_pending = c.wrap_pending;
    TerminalCursor cursor = At(3, c.column);
    StepAfterGlyph(cursor, 3, c.column, kColumns);
    EXPECT_EQ(cursor.known, c.expected.known) << c.what;
    if (!c.expected.known) continue;
    EXPECT_EQ(cursor.wrap_pending, c.expected.wrap_pending) << c.what;
    EXPECT_EQ(cursor.row, c.expected.row) << c.what;
    EXPECT_EQ(cursor.column, c.expected.column) << c.what;
  }
}

}  // namespace
