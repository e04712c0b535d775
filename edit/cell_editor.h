// The in-place editor of one grid cell, working on EditBuffer.
#pragma once

#include "edit/field_editor.h"

// Edits the text in EditBuffer in the cell of the grid column (1-3) at the cursor, in the colours
// the caller set: the cell's width and how its bytes show come from the column. Starts in
// overwrite mode; Ins toggles insert and shows its cursor shape. Enter is stored as 174 and Esc
// as 27. Writes only inside the cell. Returns how the edit ended: kAccepted (F10, Ctrl+A), with
// EditBuffer holding the edits, or kCancelled (F9, Ctrl+B), with EditBuffer restored from
// SavedBuffer.
FieldEnd EditCellField(int column);
