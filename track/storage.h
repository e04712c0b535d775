// Loading, creating and saving the track file named by TrackFileName, and drawing its table.
#pragma once

// True when the named file can be opened for reading and writing. Never fails.
bool TrackFileExists();

// Loads the named file into the TrackTable, or creates it at once with 16 empty entries; then
// draws all 16 rows over the shaded cells. A failed file step ends the program.
void OpenTrackFile();

// Writes the whole table over the start of the existing file; never creates it. A failed file
// step ends the program.
void SaveTrackFile();

// Draws the 16 rows of the TrackTable in white on the current background: each field's text
// from its cell's first column; the positions after it are left as they were.
void DrawTrackTable();

// The text an MH byte shows: its decimal digits for 0-99, and an overflow mark for 100-255,
// which has no two-character form.
struct MHDisplay {
  char chars[2];
  int length;
};
MHDisplay MHDisplayText(unsigned char mh);
