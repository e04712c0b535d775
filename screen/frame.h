// The fixed frame of the 80 x 25 screen: header box, table box and status line (screen/layout.h
// has where each part and each cell lies; screen/status_line.h what the status line says).
#pragma once

#include "screen/layout.h"

// Clears the screen and draws the whole frame with all cells shaded, and the grid's status line.
// Leaves white on black and the whole screen as the output window.
void DrawFrame();

// Shades all 48 cells with character 176 in white on black, whatever they showed.
void FillEmptyCells();

// Redraws, in light green, the inner ornament right of a header row's value (columns 74-75)
// from from_column on; a number of four or more digits covers part of it.
void DrawValueOrnament(int row, int from_column = kValueOrnamentColumn);
