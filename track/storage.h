// Loading, creating and saving the track file named by TrackDirectory and TrackFileName.
//
// A save writes only the file that was loaded or created, and only while it is still the file
// as loaded or last saved, through the safe write of track/image_write.h, which puts back what a
// failed write overwrote and removes a file whose creation failed. A failed file step ends the
// program, the table's unsaved edits written to a rescue file first (track/rescue.h).
#pragma once

#include <string_view>

#include "console/services/file_errors.h"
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
