// What the command line asked for: the track file name of the first pass, and view mode. main()
// (or a test) stores both once, before the program starts.
#pragma once

#include <string_view>

// The text is not copied, so that a name of any length reaches the name rules whole: it must
// stay valid while the program runs, as main's arguments do.
void SetCommandLine(int argument_count, std::string_view first_argument);
int ArgumentCount();
std::string_view FirstArgument();

// True when files are only shown (-R, --view): a track file is opened for reading, never created
// or written, and no rescue file is made. Written by main() before the program starts; read by
// the file steps (track/storage), the rescue, the link rules (track/names), the name prompt, the
// grid editor, the find's words, the help and the status line.
extern bool ViewOnly;
