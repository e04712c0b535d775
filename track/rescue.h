// The rescue of unsaved edits: when a save fails, or the program ends for a reason other than the
// user's own keys, while the table holds edits that are not on disk, the table goes to a new
// file beside the track file, so that no edit is lost without a trace.
//
// The rescue (RescueUnsavedEdits and the procedures of the open cell edit) is async-signal-safe:
// it uses only the file service's system calls, fixed buffers and plain loops, with no stdio,
// allocation or locale, so a signal handler may call it.
#pragma once

#include <string_view>

#include "track/table.h"

// When the table, with the edit still open in a cell as if it had been kept (KeepOpenCellEdit
// below), holds unsaved edits, writes it to the rescue file beside the file that was loaded:
// for DIR/BASE.EXT it is DIR/BASE~.EXT (DIR/BASE~.EXT.1, .2 ... when that name is taken; never
// over an existing entry), a name outside the family, so the family count never sees it. It
// holds the table and, when the file is still as it was loaded or last saved, its bytes after
// the first 976, holes left as holes; when those cannot be copied (no space left, more than
// 64 MiB of data, or longer than the rescue's half second allows), the table alone.
//
// The rescue is whole or absent whatever ends the process meanwhile: it is written under no
// name (or a hidden temporary one), synced, and only then given its name; every signal that can
// be held waits until it is done. The exit note says where the edits went, that they include an
// edit still open in a cell, that the rescue holds the table alone, or that they are lost when
// no rescue file could be written; in that case no file is left behind, except the hidden
// temporary of a process killed on a file system that cannot make unnamed files.
//
// Returns true when a rescue file was written. Once a rescue has been tried, later calls do
// nothing until the next table is loaded (ArmRescue); nor does a call in view mode (ViewOnly of
// console/services/command_line.h). Async-signal-safe: the signal exit calls it.
bool RescueUnsavedEdits();

// A new table is about to be loaded or created: it may be rescued again. Called by
// OpenTrackFile.
void ArmRescue();

// Removes the hidden temporaries of rescues whose process was killed before it could name them
// (only where the file system cannot make unnamed files), in the directory of the track file:
// called by RunPass before the pass loads or creates its file, not by a link switch, which
// stays in that directory. Not async-signal-safe, and never in view mode, which changes nothing.
void RemoveStaleRescueTemporaries(std::string_view track_path);

// The edit still open in a cell editor, which the rescue takes as if it had been kept: the entry
// of the cell (column 1-3, row 1-16) as the edit would leave it. Kept by the cell editor before
// each key it reads, so that what a signal or a crash finds is the edit as it stood between two
// keys; ended by the commit of the cell, once the table holds what the edit gave it. A signal may
// land in the middle of either: the rescue reads the last entry that was kept whole.
void KeepOpenCellEdit(int column, int row, const TrackEntry& entry);
void EndOpenCellEdit();

// SaveUnsavedWorkBeforeForcedExit of console/forced_exit.h is defined in track/rescue.cpp: it is
// RescueUnsavedEdits, for the terminal backend's signal exits.
