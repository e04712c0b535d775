// The fixed frame of the 80 x 25 screen: header box, table box and status line (screen/layout.h
// has where each part and each cell lies).
#pragma once

#include "screen/layout.h"

// Clears the screen and draws the whole frame with all cells shaded. Leaves white on black and
// the whole screen as the output window.
void DrawFrame();

// Shades all 48 cells with character 176 in white on black, whatever they showed.
void FillEmptyCells();

// Redraws, in light green, the inner ornament right of a header row's value (columns 74-75)
// from from_column on; a number of four or more digits covers part of it.
void DrawValueOrnament(int row, int from_column = kValueOrnamentColumn);

// What the status line names: the grid's keys, the grid's keys for a file shown read-only (view
// mode), or the cell editor's keys while a cell is edited.
enum class StatusKeys { kGrid, kGridReadOnly, kCellEditor };

// The 78 characters of each status line. DrawFrame draws the grid's, or the read-only one in
// view mode.
extern const char kBanner[];
extern const char kReadOnlyBanner[];
extern const char kCellEditorBanner[];

// Draws the whole status line for the keys, with the modified mark when modified. Leaves the
// whole screen as the output window.
void DrawStatusLine(StatusKeys keys, bool modified);

// Draws the modified mark, or the blank in its place, and nothing else.
void DrawModifiedMark(bool modified);

// Whether the status line shows the modified mark. Written by DrawStatusLine and
// DrawModifiedMark; read by the grid editor, which draws the mark only when it changes.
extern bool ModifiedMarkShown;
