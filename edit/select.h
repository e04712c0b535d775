// Selecting a grid cell (drawing it highlighted and copying its text into the edit buffers)
// and committing it (writing a changed buffer into the TrackTable and drawing it plain).
#pragma once

#include <cstdint>

#include "console/text.h"
#include "screen/layout.h"

constexpr int kEditBufferSize = 40;

// Positions 1-40 are [0]-[39]; zero after the text. Both are filled by SelectCell and read by
// CommitCell; EditBuffer is also edited by EditCellField, which restores it from SavedBuffer on a
// cancel. The grid editor zeroes both when it starts.
extern unsigned char EditBuffer[kEditBufferSize];
extern unsigned char SavedBuffer[kEditBufferSize];
// The text an MH cell shows: its number's digits after SelectCell, what was typed after a
// CommitCell of an edit. Written by SelectCell and CommitCell, read by both to draw the cell.
extern Text<kMHWidth> MHText;

// column 1-3, row 1-16.
// Draws the cell selected, white on red, and copies its text into SavedBuffer and EditBuffer
// (for an MH cell, first into MHText). Leaves the colours white on red, which the cell editor
// draws with.
void SelectCell(int column, int row);

// Commits the edit of the cell that SelectCell selected last, and draws it unselected: a
// changed EditBuffer is written into the TrackTable (an MH cell's byte at every commit after an
// edit or for 0-99), then the cell is drawn white on black, and those colours are left. A change
// of the field is recorded for undo (edit/history.h).
void CommitCell(int column, int row);
