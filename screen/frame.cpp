/*
 * Paints the parts of the screen that do not depend on the open file, by moving the cursor and
 * writing characters in the current colours. DrawFrame clears the screen and runs the drawing
 * steps in a fixed order, because colours carry over from one step to the next and some steps
 * write over what an earlier one drew. FillEmptyCells and DrawValueOrnament can also be called
 * alone, to reset the cells or to repair an ornament that a long number covered.
 */
#include "screen/frame.h"

#include <string_view>

#include "console/screen.h"
#include "screen/layout.h"
#include "screen/status_line.h"
#include "track/table.h"

namespace {

// Single-byte codes of code page 437; the lines, corners and junctions are its double-line box
// characters.
constexpr unsigned char kMediumShade = 177;
constexpr unsigned char kDarkShade = 178;
constexpr unsigned char kFullBlock = 219;
constexpr unsigned char kHorizontal = 205;
constexpr unsigned char kVertical = 186;
constexpr unsigned char kTopLeft = 201, kTopRight = 187, kBottomLeft = 200, kBottomRight = 188;
constexpr unsigned char kTopJunction = 203, kBottomJunction = 202;
constexpr unsigned char kLeftJunction = 204, kRightJunction = 185, kCross = 206;
constexpr unsigned char kMiddleDot = 250;

// The vertical lines of the table box: its two sides, the line after "Num" and the line before
// each cell column after the first, which falls one column left of that column.
constexpr int kColumnLines[] = {CellScreenColumn(1) - 1, CellScreenColumn(2) - 1,
                                CellScreenColumn(3) - 1};
constexpr int kLeftMarginWidth = kTableLeftColumn - 1;                 // columns 1-5
constexpr int kRightMarginWidth = kScreenColumns - kTableRightColumn;  // columns 76-80

void PutAt(int column, int row, unsigned char c) {
  GotoXY(column, row);
  WriteChar(c);
}

void Repeat(int column, int row, unsigned char c, int count) {
  GotoXY(column, row);
  for (int i = 0; i < count; ++i) WriteChar(c);
}

void TextAt(int column, int row, std::string_view text) {
  GotoXY(column, row);
  WriteText(text);
}

// A horizontal line of the table box with its ends and its three column junctions.
void TableLine(int row, unsigned char left, unsigned char right, unsigned char junction) {
  PutAt(kTableLeftColumn, row, left);
  // Fills the 68 positions between the ends, columns 7-74.
  Repeat(kTableLeftColumn + 1, row, kHorizontal, kTableRightColumn - kTableLeftColumn - 1);
  PutAt(kTableRightColumn, row, right);
  // The junctions come last because they replace characters of the horizontal run, at columns 10,
  // 31 and 72.
  for (int column : kColumnLines) PutAt(column, row, junction);
}

void DrawHeaderBox() {
  SetForeground(kCyan);
  PutAt(1, kHeaderTopRow, kTopLeft);
  Repeat(2, kHeaderTopRow, kHorizontal, kScreenColumns - 2);
  PutAt(kScreenColumns, kHeaderTopRow, kTopRight);
  for (int row = kFileNameRow; row <= kFileDateRow; ++row) {
    PutAt(1, row, kVertical);
    PutAt(kScreenColumns, row, kVertical);
  }
  PutAt(1, kHeaderBottomRow, kBottomLeft);
  Repeat(2, kHeaderBottomRow, kHorizontal, kScreenColumns - 2);
  PutAt(kScreenColumns, kHeaderBottomRow, kBottomRight);
}

// The shaded ornaments on both sides of the header labels, darker towards the labels.
void DrawOrnaments() {
  // With the light green pair DrawHeaderLabels adds, each side has six columns: 2-7 on the left,
  // mirrored in 74-79 on the right.
  for (int row = kFileNameRow; row <= kFileDateRow; ++row) {
    SetForeground(kCyan);
    PutAt(2, row, kEmptyMark);
    PutAt(3, row, kMediumShade);
    PutAt(78, row, kMediumShade);
    PutAt(79, row, kEmptyMark);
  }
  SetForeground(kCyan);
  // The margins reach column 80 but stop at row 24: row 25 belongs to the status line, and writing
  // its last position would scroll the screen.
  for (int row = kTableTopRow; row <= kTableBottomRow; ++row) {
    Repeat(1, row, kMiddleDot, kLeftMarginWidth);
    Repeat(kTableRightColumn + 1, row, kMiddleDot, kRightMarginWidth);
  }
  SetForeground(kGreen);
  for (int row = kFileNameRow; row <= kFileDateRow; ++row) {
    PutAt(4, row, kMediumShade);
    PutAt(5, row, kDarkShade);
    PutAt(76, row, kDarkShade);
    PutAt(77, row, kMediumShade);
  }
}

void DrawHeaderLabels() {
  SetForeground(kLightGreen);
  for (int row = kFileNameRow; row <= kFileDateRow; ++row) {
    PutAt(kFileLabelColumn - 2, row, kDarkShade);
    PutAt(kFileLabelColumn - 1, row, kFullBlock);
    DrawValueOrnament(row);
  }
  TextAt(kFileLabelColumn, kFileNameRow, " Track File:");
  TextAt(kLinkLabelColumn, kFileNameRow, "Current Link:    ");
  TextAt(kFileLabelColumn, kFileDateRow, " File Dated:");
  TextAt(kLinkLabelColumn, kFileDateRow, " Total Links:    ");
}

void DrawTableBox() {
  SetForeground(kLightCyan);
  for (int row = kHeadingRow; row < kTableBottomRow; ++row) {
    // TableLine draws this row whole, with junctions where the verticals cross it.
    if (row == kHeadingRuleRow) continue;
    PutAt(kTableLeftColumn, row, kVertical);
    for (int column : kColumnLines) PutAt(column, row, kVertical);
    PutAt(kTableRightColumn, row, kVertical);
  }
  TableLine(kTableTopRow, kTopLeft, kTopRight, kTopJunction);
  TableLine(kTableBottomRow, kBottomLeft, kBottomRight, kBottomJunction);
  TableLine(kHeadingRuleRow, kLeftJunction, kRightJunction, kCross);
}

// Each heading is padded with blanks to its column's width, so that its blue spans the column.
void DrawHeadings() {
  // No colour is set here: the headings take the light cyan on blue that DrawStatusLine leaves, so
  // this must run right after it.
  TextAt(kNumHeadingColumn, kHeadingRow, "Num");
  for (int column = 1; column <= kGridColumns; ++column) {
    TextAt(CellScreenColumn(column), kHeadingRow, FieldName(FieldNumbered(column)));
    while (WhereX() < CellScreenColumn(column) + CellWidth(column)) WriteChar(' ');
  }
}

void DrawRowNumbers() {
  // Ends the blue background of the headings; without this the row numbers would be drawn on blue.
  SetBackground(kBlack);
  SetForeground(kWhite);
  for (int n = 1; n <= kGridRows; ++n) {
    GotoXY(kRowNumberColumn, CellScreenRow(n));
    // 7 becomes a blank and 7, 16 becomes 1 and 6, so the units line up in column 9.
    WriteChar(n < 10 ? ' ' : static_cast<unsigned char>('0' + n / 10));
    WriteChar(static_cast<unsigned char>('0' + n % 10));
  }
}

}  // namespace

// The caller passes the column just after its number. From column 71, three digits end at 73 and
// both characters are redrawn; four digits end at 74 and only column 75 is; five cover both and
// nothing is drawn. Light green stays set afterwards.
void DrawValueOrnament(int row, int from_column) {
  SetForeground(kLightGreen);
  if (from_column <= kValueOrnamentColumn) PutAt(kValueOrnamentColumn, row, kFullBlock);
  if (from_column <= kValueOrnamentColumn + 1) PutAt(kValueOrnamentColumn + 1, row, kDarkShade);
}

void DrawFrame() {
  // The foreground of the blanks is set too, so that every pass draws the same screen whatever
  // colours the previous pass left.
  SetBackground(kBlack);
  SetForeground(kLightGrey);
  // ClearWindow clears only the current window, so the window is first widened to the whole
  // screen.
  SetWindowRows(1, kScreenRows);
  ClearWindow();
  DrawHeaderBox();
  DrawOrnaments();
  DrawHeaderLabels();
  DrawTableBox();
  // Also resets the StatusLine record to the grid with no notice and no unsaved edits, so a caller
  // whose table has edits must draw the mark again.
  DrawStatusLine(Place::kGrid, false);
  DrawHeadings();
  DrawRowNumbers();
  FillEmptyCells();
}

void FillEmptyCells() {
  SetForeground(kWhite);
  SetBackground(kBlack);
  for (int row = 1; row <= kGridRows; ++row) {
    // Writes exactly each cell's width, 20, 40 and 2 marks a row, so the vertical lines at columns
    // 31 and 72 between the cells survive.
    for (int column = 1; column <= kGridColumns; ++column)
      Repeat(CellScreenColumn(column), CellScreenRow(row), kEmptyMark, CellWidth(column));
  }
}
