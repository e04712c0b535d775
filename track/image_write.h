// Writing a 976-byte table image over the start of a file, safely, with no program state, screen
// or terminal use: the editor's save of its track file (track/storage.h) and --import
// (app/text_commands.cpp) both write through it. A write that fails part way puts back what it
// overwrote, and a creation that fails removes its file.
#pragma once

#include <string_view>

#include "console/services/file_errors.h"
#include "console/services/files.h"
#include "track/disk_file.h"
#include "track/table.h"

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
