#include "screen/frame.h"

#include <cstring>

#include "console/screen.h"

const char kBanner[] =
    " Quorvax v1.1  Enter edit  S save  L link  F9 open  F10 save & quit  Esc quit ";

namespace {

static_assert(sizeof(kBanner) - 1 == 78, "the banner fills columns 1-78 of the status line");

constexpr unsigned char kMediumShade = 177;
constexpr unsigned char kDarkShade = 178;
constexpr unsigned char kFullBlock = 219;
constexpr unsigned char kHorizontal = 205;
constexpr unsigned char kVertical = 186;
constexpr unsigned char kTopLeft = 201, kTopRight = 187, kBottomLeft = 200, kBottomRight = 188;
constexpr unsigned char kTopJunction = 203, kBottomJunction = 202;
constexpr unsigned char kLeftJunction = 204, kRightJunction = 185, kCross = 206;
constexpr unsigned char kMiddleDot = 250;

constexpr int kColumnLines[] = {10, 31, 72};

void PutAt(int column, int row, unsigned char c) {
  GotoXY(column, row);
  WriteChar(c);
}

void Repeat(int column, int row, unsigned char c, int count) {
  GotoXY(column, row);
  for (int i = 0; i < count; ++i) WriteChar(c);
}

void TextAt(int column, int row, const char* text) {
  GotoXY(column, row);
  WriteText(text);
}

// A horizontal line of the table box with its ends and its three column junctions.
void TableLine(int row, unsigned char left, unsigned char right, unsigned char junction) {
  PutAt(6, row, left);
  Repeat(7, row, kHorizontal, 68);
  PutAt(75, row, right);
  for (int column : kColumnLines) PutAt(column, row, junction);
}

void DrawHeaderBox() {
  SetForeground(kCyan);
  PutAt(1, 1, kTopLeft);
  Repeat(2, 1, kHorizontal, 78);
  PutAt(80, 1, kTopRight);
  for (int row = 2; row <= 3; ++row) {
    PutAt(1, row, kVertical);
    PutAt(80, row, kVertical);
  }
  PutAt(1, 4, kBottomLeft);
  Repeat(2, 4, kHorizontal, 78);
  PutAt(80, 4, kBottomRight);
}

// The shaded ornaments on both sides of the header labels, darker towards the labels.
void DrawOrnaments() {
  for (int row = 2; row <= 3; ++row) {
    SetForeground(kCyan);
    PutAt(2, row, kEmptyMark);
    PutAt(3, row, kMediumShade);
    PutAt(78, row, kMediumShade);
    PutAt(79, row, kEmptyMark);
  }
  SetForeground(kCyan);
  for (int row = 5; row <= 24; ++row) {
    Repeat(1, row, kMiddleDot, 5);
    Repeat(76, row, kMiddleDot, 5);
  }
  SetForeground(kGreen);
  for (int row = 2; row <= 3; ++row) {
    PutAt(4, row, kMediumShade);
    PutAt(5, row, kDarkShade);
    PutAt(76, row, kDarkShade);
    PutAt(77, row, kMediumShade);
  }
}

void DrawHeaderLabels() {
  SetForeground(kLightGreen);
  for (int row = 2; row <= 3; ++row) {
    PutAt(6, row, kDarkShade);
    PutAt(7, row, kFullBlock);
    DrawValueOrnament(row);
  }
  TextAt(8, 2, " Track File:");
  TextAt(57, 2, "Current Link:    ");
  TextAt(8, 3, " File Dated:");
  TextAt(57, 3, " Total Links:    ");
}

void DrawTableBox() {
  SetForeground(kLightCyan);
  for (int row = 6; row <= 23; ++row) {
    if (row == 7) continue;
    for (int column : {6, 10, 31, 72, 75}) PutAt(column, row, kVertical);
  }
  TableLine(5, kTopLeft, kTopRight, kTopJunction);
  TableLine(24, kBottomLeft, kBottomRight, kBottomJunction);
  TableLine(7, kLeftJunction, kRightJunction, kCross);
}

// Row 25 becomes the only window row and is cleared, so its blue reaches column 80 without a
// character written there: writing the last position of the screen would scroll it.
void DrawStatusLine() {
  SetBackground(kBlue);
  SetForeground(kLightCyan);
  SetWindowRows(kScreenRows, kScreenRows);
  ClearWindow();
  WriteText(kBanner);
  SetWindowRows(1, kScreenRows);
}

void DrawHeadings() {
  TextAt(7, 6, "Num");
  TextAt(11, 6, "Track String        ");
  TextAt(32, 6, "Reply String                            ");
  TextAt(73, 6, "MH");
}

void DrawRowNumbers() {
  SetBackground(kBlack);
  SetForeground(kWhite);
  for (int n = 1; n <= 16; ++n) {
    GotoXY(8, CellScreenRow(n));
    WriteChar(n < 10 ? ' ' : static_cast<unsigned char>('0' + n / 10));
    WriteChar(static_cast<unsigned char>('0' + n % 10));
  }
}

}  // namespace

void DrawValueOrnament(int row, int from_column) {
  SetForeground(kLightGreen);
  if (from_column <= 74) PutAt(74, row, kFullBlock);
  if (from_column <= 75) PutAt(75, row, kDarkShade);
}

unsigned char CellGlyph(int column, unsigned char byte) {
  constexpr unsigned char kCarriageReturn = 13;
  constexpr unsigned char kCarriageReturnMark = 174;
  return column == 2 && byte == kCarriageReturn ? kCarriageReturnMark : byte;
}

void DrawCellText(int column, std::string_view text) {
  for (char c : text) WriteGlyph(CellGlyph(column, static_cast<unsigned char>(c)));
}

int CellScreenColumn(int column) {
  static constexpr int kFirstColumn[] = {11, 32, 73};
  return kFirstColumn[column - 1];
}

int CellWidth(int column) {
  static constexpr int kWidth[] = {20, 40, 2};
  return kWidth[column - 1];
}

void DrawFrame() {
  // The foreground of the blanks is set too, so that every pass draws the same screen whatever
  // colours the previous pass left.
  SetBackground(kBlack);
  SetForeground(kLightGrey);
  SetWindowRows(1, kScreenRows);
  ClearWindow();
  DrawHeaderBox();
  DrawOrnaments();
  DrawHeaderLabels();
  DrawTableBox();
  DrawStatusLine();
  DrawHeadings();
  DrawRowNumbers();
  FillEmptyCells();
}

void FillEmptyCells() {
  SetForeground(kWhite);
  SetBackground(kBlack);
  for (int row = 1; row <= 16; ++row) {
    for (int column = 1; column <= 3; ++column)
      Repeat(CellScreenColumn(column), CellScreenRow(row), kEmptyMark, CellWidth(column));
  }
}
