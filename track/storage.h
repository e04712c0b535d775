// Loading, creating and saving the track file named by TrackFileName.
#pragma once

// True when the named file can be opened for reading and writing. Never fails.
bool TrackFileExists();

// Loads the named file into the TrackTable, or creates it at once with 16 empty entries. A
// failed file step ends the program. The callers then draw the table (DrawTrackTable,
// screen/cells.h).
void OpenTrackFile();

// Writes the whole table over the start of the existing file; never creates it. A failed file
// step ends the program.
void SaveTrackFile();
