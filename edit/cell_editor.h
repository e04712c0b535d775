// The in-place editor of one grid cell, working on EditBuffer.
#pragma once

#include <cstdint>

// End codes, held where the code of the last key read is held.
constexpr int kEditAccept = 1;  // F10 or Ctrl+A: EditBuffer keeps the edits
constexpr int kEditCancel = 2;  // F9 or Ctrl+B: EditBuffer is restored from SavedBuffer

// Edits the text in EditBuffer in a cell of the given width (20, 40 or 2) at the cursor, in the
// colours the caller set. Starts in overwrite mode; Ins toggles insert and shows its cursor
// shape. Enter is stored as 174 and Esc as 27. Writes only inside the cell.
void EditCellField(std::uint16_t width);
