// A file that is written whole before anyone sees it: created in a directory under no name
// (O_TMPFILE) or, where the file system cannot do that, under a hidden temporary name of its
// own (".NAME.PID.part", NAME the leaf of the name it was made beside); NameUnnamedFile then
// gives it its name at once. Killed before that, it leaves nothing behind, or only the hidden
// temporary, which RemoveStaleHiddenFiles takes away later.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/services/file_errors.h"
#include "console/services/files.h"

struct UnnamedFile {
  FileHandle file;
  bool hidden = false;        // under the temporary name below, not under none
  char temporary[4096] = {};  // the hidden temporary name, NUL-terminated
};

// Creates an unnamed file in the directory of the name beside. With anonymous false the hidden
// temporary name is used even where the file system could do without one. Async-signal-safe.
FileOutcome CreateUnnamedFile(std::string_view beside, std::uint32_t permissions, bool anonymous,
                              UnnamedFile& unnamed);
// Gives the file the name, never over an existing entry (NameTaken then, and the file stays
// unnamed for another try). A file without a name that cannot be given one here (no /proc and
// no right to link by descriptor) fails with kAccessDenied and the errno. Async-signal-safe.
FileOutcome NameUnnamedFile(UnnamedFile& unnamed, std::string_view name);
// Closes the file; one still unnamed is gone with it, and so is its hidden temporary name.
// Async-signal-safe.
void CloseUnnamedFile(UnnamedFile& unnamed);

// Removes from the directory (an empty text is the current one) the hidden temporaries that
// UnnamedFile left when its process was killed before naming the file: plain files named
// ".NAME.PID.part" or ".NAME.PID-N.part", NAME holding mark, whose process is gone and which have
// not changed for a minute (a process of another machine or container, whose id means nothing
// here, is long done with them by then). Every other entry is left as it is.
void RemoveStaleHiddenFiles(std::string_view directory, std::string_view mark);
