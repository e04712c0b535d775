// Loading, creating and saving the track file named by TrackDirectory and TrackFileName.
//
// A save writes only the file that was loaded or created, and only while it is still the file
// as loaded or last saved; a write that fails part way puts back what it overwrote, a creation
// that fails removes its file, and unsaved edits go to a rescue file (track/rescue.h).
#pragma once

#include <string_view>

#include "console/services/file_errors.h"
#include "console/services/files.h"
#include "console/text.h"
#include "track/disk_file.h"
#include "track/table.h"

// Ends the program, before any file is read, for a name given on the command line in view mode
// whose file cannot be opened for reading: "quorvax: NAME: file not found" (or the code's other
// meaning, with the system's reason) on standard error, and the code as the exit status.
[[noreturn]] void EndWithFileNotViewable(const FileOutcome& outcome);

// Loads the named file into the TrackTable, or creates it at once with 16 empty entries when
// there is no such file (nor, for a name in a missing directory, a place for it); in view mode
// it only reads, and a file that cannot be read is a failed step. A failed file step ends the
// program, naming the step, with the reason on the next line; for a file that is there but may
// not be written, and could be shown, that is "quorvax: NAME: not writable; quorvax -R NAME
// shows it read-only".
// The callers then draw the table (DrawTrackTable, screen/cells.h), and say when the file is new.
enum class Opening { kLoaded, kCreated };
Opening OpenTrackFile();

// Reads the first 976 bytes of another link of the family (its name in TrackDirectory) into
// image, opening it as a load would (for reading and writing; in view mode for reading only) so
// that a link read here can be loaded after, and without loading it: the TrackTable and the file
// as last seen stay as they are, and nothing ends the program. kFileOk, or how it failed (a file
// of fewer than 976 bytes: kReadFault; one that is no plain file or may not be written:
// kAccessDenied).
FileOutcome ReadLinkTable(std::string_view name, TrackTableImage& image);

// Writes the whole table over the start of the file that was loaded or created, when it is still
// that file as it was loaded or last saved; never creates it. A failed file step writes the
// rescue file when the table holds unsaved edits, then ends the program. In view mode it writes
// nothing (the grid editor refuses the keys before it gets here).
void SaveTrackFile();

// The pass is over by the user's own key (F9, Esc, F10): the table no longer stands for the file,
// so what it holds unsaved was dropped on purpose and is no one's to rescue.
void DropTrackFile();

// How writing a table image to a file went.
struct ImageWriteResult {
  // kFileOk, or the code and the cause of the step that failed.
  FileOutcome outcome;
  // The step that failed: "open", "read", "create", "write", "sync", "stat" or "close".
  const char* step = "";
  // Said after the name in the report: empty, or " (changed on disk)".
  const char* detail = "";
  // The file as it is after the call: after a successful write or creation, and after a write
  // that failed part way and was put back, when the file holds again what it held before, under
  // a new modification time. identity_known is false when there is no such file or its
  // identity could not be taken.
  FileIdentity identity;
  bool identity_known = false;
};

// Writes a 976-byte image over the start of the named file, safely, with no screen or terminal
// use. An existing plain file (also through a symbolic link) keeps its length, the bytes after
// its first 976, its permissions and its links; one shorter than 976 bytes is no track file and
// is left as it is (kReadFault at "read"). With expected, the file must be the one described
// there, unchanged (device, inode, size, modification time and first 976 bytes), or nothing is
// written (kAccessDenied, " (changed on disk)"), and a missing file is not created
// (kFileNotFound). Without expected, a missing file is created as CreateWithTableImage does. A
// write or sync that fails part way puts back the bytes it overwrote, as far as the fault
// allows. The data is synced to the device before kFileOk is returned. From the check to the
// sync the open file is locked against every other copy of the program: one that holds it
// longer than a second makes this call give up (kAccessDenied, " (changed on disk)" with
// expected), and one that wrote meanwhile leaves the file changed for the check.
ImageWriteResult WriteTableImage(std::string_view path, const TrackTableImage& image,
                                 const TrackFileOnDisk* expected);

// Creates the named file holding the image, never over an existing entry and never through a
// symbolic link (kAccessDenied), and syncs it. When a step after the creation fails, the file
// is removed again.
ImageWriteResult CreateWithTableImage(std::string_view path, const TrackTableImage& image);
