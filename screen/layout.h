// Where everything lies on the fixed 80 x 25 screen, and the characters that mark what a cell
// holds. Every procedure that draws, places the cursor or finds a cell takes its rows and columns
// from here. Columns and rows are 1-based.
//
//   rows 1-4    the header box: file values on rows 2 and 3, today's date and the clock
//   rows 5-24   the table box: headings on row 6, the 16 grid rows on rows 8-23
//   row 25      the status line
#pragma once

#include <string_view>

#include "track/table.h"
#include "version.h"

// ---- The header box ----
constexpr int kHeaderTopRow = 1;
constexpr int kHeaderBottomRow = 4;
constexpr int kFileNameRow = 2;  // " Track File:" and the base name; "Current Link:" and its number
constexpr int kFileDateRow =
    3;  // " File Dated:" and the file's date; " Total Links:" and the count
constexpr int kFileLabelColumn = 8;   // " Track File:", " File Dated:"
constexpr int kLinkLabelColumn = 57;  // "Current Link:", " Total Links:"
// The base name and the file's date start here; so does the name prompt.
constexpr int kFileValueColumn = 21;
// The link number and the link count start here; so does the link prompt. A number has three
// columns before the ornament; a longer one is written over it.
constexpr int kLinkValueColumn = 71;
constexpr int kLinkValueWidth = 3;
constexpr int kValueOrnamentColumn = 74;  // the inner ornament right of the values: columns 74-75
constexpr int kTodayColumn = 37;          // today's date, on the file name row
constexpr int kTodayWidth = 12;
constexpr int kClockColumn = 39;  // the clock, on the file date row
constexpr int kClockWidth = 8;

// ---- The table box: columns 6-75 ----
constexpr int kTableTopRow = 5;
constexpr int kHeadingRow = 6;
constexpr int kHeadingRuleRow = 7;
constexpr int kTableBottomRow = 24;
constexpr int kTableLeftColumn = 6;
constexpr int kTableRightColumn = 75;
constexpr int kNumHeadingColumn = 7;  // "Num"
constexpr int kRowNumberColumn = 8;   // the row numbers, right-aligned in columns 8-9

// ---- The status line ----
constexpr int kStatusRow = 25;
// The status line begins with the program's name and version.
constexpr std::string_view kProgramLabel = " Quorvax v";
// The mark of a table with edits that are not on disk: right after the version, in the first of
// the two blanks that follow it.
constexpr int ModifiedMarkColumnFor(std::string_view version) {
  return static_cast<int>(kProgramLabel.size() + version.size()) + 1;
}
constexpr int kModifiedMarkColumn = ModifiedMarkColumnFor(QUORVAX_VERSION);
constexpr unsigned char kModifiedMark = '*';

// ---- The grid of cells: column n shows field n of the entries (EntryField of track/table.h:
// 1 Track String, 2 Reply String, 3 MH); row n shows entry n ----
constexpr int kGridColumns = kEntryFieldCount;
constexpr int kGridRows = kEntryCount;
constexpr int kMHWidth = 2;  // an MH cell shows at most two characters
constexpr int kFirstCellRow = 8;

struct CellColumnPlace {
  int first_column;
  int width;
};
constexpr CellColumnPlace kCellColumns[kGridColumns] = {
    {11, kTrackStringWidth},  // columns 11-30
    {32, kReplyStringWidth},  // columns 32-71
    {73, kMHWidth},           // columns 73-74
};

constexpr int CellScreenColumn(int column) {
  return kCellColumns[column - 1].first_column;
}
constexpr int CellWidth(int column) {
  return kCellColumns[column - 1].width;
}
constexpr int CellScreenRow(int row) {
  return kFirstCellRow + row - 1;
}

// ---- Characters ----
// Light shade: the mark of every empty character position of a cell or input field.
constexpr unsigned char kEmptyMark = 176;
// «: how a carriage return (13) in a Reply String is shown, and what the cell editor stores for a
// typed Enter, so that a line break typed in the editor is told from one loaded from a file.
constexpr unsigned char kCarriageReturnMark = 174;
