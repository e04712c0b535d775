// The changes that reached the table since its link was loaded, for undo (U) and redo (R) in the
// grid. A change is either one cell's field as it was before a commit and as the commit left it,
// or two neighbouring entries that changed places (an entry moved up or down). Undo puts the
// field back or the entries back in their places, redo makes the change again. Nothing else
// changes the table between two loads, so the history and the table always agree.
//
// The history is a fixed ring of kHistoryCapacity changes. When it is full, a new change drops
// the oldest one, which can then no longer be undone. A change recorded after an undo drops the
// changes that could have been redone.
#pragma once

#include "track/table.h"

constexpr int kHistoryCapacity = 1000;

// The table was loaded anew: no change before it can be undone or redone. Called by the grid
// editor when it starts and after each load of another link (the link switch, and a find that
// found the text in another link).
void ForgetChanges();

// Records the commit of the cell (column 1-3, row 1-16) when it changed the cell's field: before
// is the cell's entry as it was before the commit, the TrackTable holds it as it is now. Called
// by CommitCell, the one place where a cell's new text reaches the table (a typed edit, a paste
// or a cut).
void RecordCommit(int column, int row, const TrackEntry& before);

// Records that the entry of row from (1-16) has just changed places with the one of row to, its
// neighbour, every byte of both: the TrackTable holds them as they are now. column is the
// highlight's column, where undo and redo put it back.
void RecordEntryMove(int from, int to, int column);

// The cell that an undo or redo leaves highlighted; changed is false when there was nothing to
// undo or redo, and then nothing changed. After a field's change it is that cell. After a move
// it is the moved entry's cell where the step left it, and other_row (0 otherwise) is the row of
// the entry it changed places with, which changed too.
struct HistoryStep {
  bool changed = false;
  int column = 0;
  int row = 0;
  int other_row = 0;
};

// Takes back the last change not yet undone.
HistoryStep UndoChange();

// Makes the last undone change again.
HistoryStep RedoChange();
