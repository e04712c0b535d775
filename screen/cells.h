// What the cells of the grid show: the glyph of each byte of a field, the text of a cell, and the
// 16 rows of the TrackTable.
#pragma once

#include <string_view>

#include "console/text.h"
#include "screen/layout.h"
#include "track/table.h"

// The glyph a byte of a cell's text shows: itself, except that a carriage return (13) in a
// Reply String shows as 174, «, the way a typed Enter is stored.
unsigned char CellGlyph(int column, unsigned char byte);

// The glyphs a cell's text shows, byte for byte (CellGlyph): what the find searches and what a
// copy offers to the clipboard. A text longer than the widest cell is cut there.
using CellText = Text<kWidestFieldWidth>;
CellText CellTextGlyphs(int column, std::string_view text);

// Draws a cell's text at the cursor as glyphs (CellGlyph), never acting on control bytes.
void DrawCellText(int column, std::string_view text);

// Draws a cell's text (column 1-3, row 1-16) from its first position in the current colours, as
// DrawCellText does, and shading after it to the cell's width.
void DrawShadedCell(int column, int row, std::string_view text);

// The text the cell of the column (1-3) shows for the entry, as bytes that CellGlyph turns into
// glyphs: a Track or Reply String's bytes up to its first zero byte; for MH the decimal digits of
// its byte for 0-99, and an overflow mark for 100-255, which has no two-character form.
CellText ShownCellText(const TrackEntry& entry, int column);

// Draws the three cells of a row (1-16) as the TrackTable holds them, each shaded after its
// text, white on the current background.
void DrawTableRow(int row);

// Draws the 16 rows of the TrackTable in white on the current background: each field's text
// from its cell's first column; the positions after it are left as they were.
void DrawTrackTable();
