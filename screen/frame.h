// The fixed 80 x 25 screen: header box (rows 1-4), table box (rows 5-24), status line (row 25),
// and where each cell of the 3 x 16 grid lies.
#pragma once

#include <string_view>

// Clears the screen and draws the whole frame with all cells shaded. Leaves white on black and
// the whole screen as the output window.
void DrawFrame();

// Shades all 48 cells with character 176 in white on black, whatever they showed.
void FillEmptyCells();

// Redraws, in light green, the inner ornament right of a header row's value (columns 74-75)
// from from_column on; a number of four or more digits covers part of it.
void DrawValueOrnament(int row, int from_column = 74);

// Cell geometry: grid column 1 (Track String), 2 (Reply String), 3 (MH); grid row 1-16.
int CellScreenColumn(int column);  // 11, 32, 73
int CellWidth(int column);         // 20, 40, 2
inline int CellScreenRow(int row) {
  return row + 7;
}

// Character 176, light shade: the mark of every empty character position of a cell or field.
constexpr unsigned char kEmptyMark = 176;

// The glyph a byte of a cell's text shows: itself, except that a carriage return (13) in a
// Reply String (column 2) shows as 174, «, the way a typed Enter is stored.
unsigned char CellGlyph(int column, unsigned char byte);

// Draws a cell's text at the cursor as glyphs (CellGlyph), never acting on control bytes.
void DrawCellText(int column, std::string_view text);

// The 78 characters of the status line.
extern const char kBanner[];
