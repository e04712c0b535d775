// The rescue of unsaved edits: when a save fails, or the program ends for a reason other than the
// user's own keys, while the table holds edits that are not on disk, the table goes to a new
// file beside the track file, so that no edit is lost without a trace.
//
// Both procedures are async-signal-safe: they use only the file service's system calls (open,
// read, write, lseek, fstat, lstat, fsync, close, unlink), fixed buffers and plain loops, with no
// stdio, allocation or locale, so a signal handler may call them.
#pragma once

// True when the table holds edits that are not on disk: a file was loaded or created and the
// TrackTable differs from the copy of what is on disk (DiskFile of track/storage.h).
bool TableHasUnsavedEdits();

// When the table holds unsaved edits: writes NAME.save in the directory of the file NAME that
// was loaded (NAME.save.1, NAME.save.2 ... when that exists; never over an existing entry),
// holding the table and, when NAME is still the file as it was loaded or last saved, its bytes
// after the first 976. Adds the exit note "quorvax: unsaved edits of NAME written to NAME.save",
// or one saying that they are lost when the rescue itself fails; a failed rescue leaves no file
// behind. Returns true when a rescue file was written. A second call while one runs does
// nothing, and so does a call in view mode (ViewOnly of console/services/command_line.h).
bool RescueUnsavedEdits();

// SaveUnsavedWorkBeforeForcedExit of console/forced_exit.h is defined in track/rescue.cpp: it is
// RescueUnsavedEdits, for the terminal backend's signal exits.
