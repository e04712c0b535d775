// The track file name from the command line. main() (or a test) stores it once; the name prompt
// reads it on the first pass.
#pragma once

#include <string_view>

// The text is not copied, so that a name of any length reaches the name rules whole: it must
// stay valid while the program runs, as main's arguments do.
void SetCommandLine(int argument_count, std::string_view first_argument);
int ArgumentCount();
std::string_view FirstArgument();
