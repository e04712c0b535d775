// The changes that reached the table since its link was loaded, for undo (U) and redo (R) in the
// grid. A change is one cell's field as it was before a commit and as the commit left it; undo
// puts the field back, redo writes it again. Nothing else changes the table between two loads,
// so the history and the table always agree.
//
// The history is a fixed ring of kHistoryCapacity changes. When it is full, a new change drops
// the oldest one, which can then no longer be undone. A change recorded after an undo drops the
// changes that could have been redone.
#pragma once

#include "track/table.h"

constexpr int kHistoryCapacity = 1000;

// The table was loaded anew: no change before it can be undone or redone. Called by the grid
// editor when it starts and after each link switch that loads a table.
void ForgetChanges();

// Records the commit of the cell (column 1-3, row 1-16) when it changed the cell's field: before
// is the cell's entry as it was before the commit, the TrackTable holds it as it is now. Called
// by CommitCell, the one place where an edit reaches the table.
void RecordCommit(int column, int row, const TrackEntry& before);

// The cell whose field an undo or redo changed; changed is false when there was nothing to undo
// or redo, and then nothing changed.
struct HistoryStep {
  bool changed = false;
  int column = 0;
  int row = 0;
};

// Puts the field of the last change not yet undone back as it was before that change.
HistoryStep UndoChange();

// Makes the last undone change again.
HistoryStep RedoChange();
