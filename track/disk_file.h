// The track file as the program last saw it on disk: what the save checks before it writes and
// what the rescue copies the file's tail from. Its own unit, below both, so that the save may
// call the rescue without the rescue reaching back into the save.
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
