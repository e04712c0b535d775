// Selecting a grid cell (drawing it highlighted and copying its text into the edit buffers)
// and deselecting it (committing a changed buffer into the TrackTable and drawing it plain).
#pragma once

#include <cstdint>

#include "console/text.h"

constexpr int kEditBufferSize = 40;

// Positions 1-40 are [0]-[39]; zero after the text. Written by edit/select.cpp, and
// EditBuffer by the cell editor.
extern unsigned char EditBuffer[kEditBufferSize];
extern unsigned char SavedBuffer[kEditBufferSize];
// The text an MH cell shows: its number's digits after a select, what was typed after an edit.
extern Text<2> MHText;

// column 1-3, row 1-16. Selecting draws the cell white on red and fills the buffers; leaves the
// colours white on red. Deselecting writes a changed buffer into the table (an MH cell's byte at
// every deselect after an edit or for 0-99), draws the cell white on black and leaves those
// colours.
void SelectCell(int column, int row, bool on);
