// The in-place editor of one grid cell, working on EditBuffer.
#pragma once

#include "edit/ending.h"
#include "edit/field_editor.h"

// End codes of the cell editor (the held-code rule of edit/ending.h).
constexpr int kEditAccept = kFirstEnd;   // F10 or Ctrl+A: EditBuffer keeps the edits
constexpr int kEditCancel = kSecondEnd;  // F9 or Ctrl+B: EditBuffer is restored from SavedBuffer

// Edits the text in EditBuffer in the cell of the grid column (1-3) at the cursor, in the colours
// the caller set: the cell's width and how its bytes show come from the column. Starts in
// overwrite mode; Ins toggles insert and shows its cursor shape. Enter is stored as 174 and Esc
// as 27. Writes only inside the cell. On cancel EditBuffer is restored from SavedBuffer.
void EditCellField(int column);
