// The in-place editor of one grid cell, working on CellBuffers.edit_buffer (edit/select.h).
#pragma once

#include "edit/field_editor.h"
#include "edit/select.h"

// Edits the text in CellBuffers.edit_buffer in the selected cell at the cursor, in the colours the
// caller set: the cell's width and how its bytes show come from its column. Starts in overwrite
// mode; Ins toggles insert and shows its cursor shape. Enter is stored as 174 and Esc as 27. Writes
// only inside the cell. Returns how the edit ended: kAccepted (F10, Ctrl+A), with edit_buffer
// holding the edits, or kCancelled (F9, Ctrl+B), with edit_buffer restored from saved_buffer. While
// it runs, the entry as the edit would leave it is kept where the rescue of unsaved edits takes it
// (KeepOpenCellEdit of track/rescue.h), from before the first key until the CommitCell that
// follows.
FieldEnd EditCellField(const SelectedCell& selected);
