// Loading, creating and saving the track file named by TrackDirectory and TrackFileName.
//
// A save writes only the file that was loaded or created, and only while it is still the file
// as loaded or last saved; a write that fails part way puts back what it overwrote, a creation
// that fails removes its file, and unsaved edits go to a rescue file (track/rescue.h).
#pragma once

#include <string_view>

#include "console/services/files.h"
#include "console/text.h"
#include "track/table.h"

// The track file as it is on disk after the last load, creation or save: the path it was
// opened by (its letter case as found on disk), its identity and its first 976 bytes.
// Written by OpenTrackFile, SaveTrackFile and DropTrackFile; read by the save, which must find
// the file so again, and by the rescue (track/rescue.h). present is false from the start of
// each load or creation until it has succeeded, and again once the pass has ended.
struct TrackFileOnDisk {
  bool present = false;
  Text<255> path;
  FileIdentity identity;
  TrackTableImage image;
};
extern TrackFileOnDisk DiskFile;

// True when the named file can be opened for reading and writing. Never fails.
bool TrackFileExists();

// Ends the program, before any file is read, for a name given on the command line in view mode
// whose file cannot be opened for reading: "quorvax: NAME: file not found" (or the code's other
// meaning) on standard error, and the code as the exit status.
[[noreturn]] void EndWithFileNotViewable(int code);

// Loads the named file into the TrackTable, or creates it at once with 16 empty entries; in view
// mode it only reads, and a file that cannot be read is a failed step. A failed file step ends
// the program. The callers then draw the table (DrawTrackTable,
// screen/cells.h).
void OpenTrackFile();

// Writes the whole table over the start of the file that was loaded or created, when it is still
// that file as it was loaded or last saved; never creates it. A failed file step writes the
// rescue file when the table holds unsaved edits, then ends the program. In view mode it writes
// nothing (the grid editor refuses the keys before it gets here).
void SaveTrackFile();

// The pass is over by the user's own key (F9, Esc, F10): the table no longer stands for the file,
// so what it holds unsaved was dropped on purpose and is no one's to rescue.
void DropTrackFile();

// How writing a table image to a file went: kFileOk, or the code of the step that failed, the
// step's name ("open", "read", "create", "write", "sync", "close") and a detail for the report
// (empty, or " (changed on disk)").
struct ImageWriteResult {
  int code = kFileOk;
  const char* step = "";
  const char* detail = "";
  // The file's identity after the step: after a successful write, or after a write that failed
  // part way and was put back (then wrote_file is true too).
  FileIdentity identity;
  bool wrote_file = false;
};

// Writes a 976-byte image over the start of the named file, safely, with no screen or terminal
// use. An existing plain file (also through a symbolic link) keeps its length, the bytes after
// its first 976, its permissions and its links. With expected, the file must be the one
// described there, unchanged (device, inode, size, modification time and first 976 bytes), or
// nothing is written (kAccessDenied, " (changed on disk)"), and a missing file is not created
// (kFileNotFound). Without expected, a missing file is created as CreateWithTableImage does. A
// write or sync that fails part way puts back the bytes it overwrote, as far as the fault
// allows. The data is synced to the device before kFileOk is returned.
ImageWriteResult WriteTableImage(std::string_view path, const TrackTableImage& image,
                                 const TrackFileOnDisk* expected);

// Creates the named file holding the image, never over an existing entry and never through a
// symbolic link (kAccessDenied), and syncs it. When a step after the creation fails, the file
// is removed again.
ImageWriteResult CreateWithTableImage(std::string_view path, const TrackTableImage& image);
