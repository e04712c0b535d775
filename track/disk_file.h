// The track file as the program last saw it on disk: what the save checks before it writes, what
// the rescue copies the file's tail from, and what tells whether the table holds unsaved edits.
// Its own unit, below the save and the rescue, so that the save may call the rescue without the
// rescue reaching back into the save, and the editors may ask for unsaved edits without
// including either.
#pragma once

#include "console/services/files.h"
#include "console/text.h"
#include "track/table.h"

// The track file as it is on disk after the last load, creation or save: the path it was
// opened by (its letter case as found on disk), its identity and its first 976 bytes.
// Written by OpenTrackFile, SaveTrackFile and DropTrackFile; read by the save, which must find
// the file so again, by the rescue (track/rescue.h), and for the file's name by the find, which
// leaves the open link out of its search, and the grid's saved and new-file notices. present is
// false from the start of each load or creation until it has succeeded, and again once the pass has
// ended.
struct TrackFileOnDisk {
  bool present = false;
  Text<255> path;
  FileIdentity identity;
  TrackTableImage image;
};
extern TrackFileOnDisk DiskFile;

// True when the table differs from the first 976 bytes of the file as last seen (DiskFile.image).
// Async-signal-safe.
bool DiffersFromDisk(const TrackTableImage& table);

// True when the table holds edits that are not on disk: a file was loaded or created and the
// TrackTable differs from the copy of what is on disk. An edit still open in a cell is not yet
// in the table.
bool TableHasUnsavedEdits();
