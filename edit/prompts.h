// The prompts: in the header the track file name at the start of a pass and the link number of
// the link switch, on the status line the text of a find. Each is typed with the line input in
// green on black, with the console's own cursor shape, and leaves the cursor hidden.
#pragma once

#include <string_view>

#include "console/text.h"

// Obtains the name at the start of a pass (the command line's name in the first pass, when it
// has one; otherwise the prompt where the header shows the base name, with a status line of its
// own), brings it to the BASE.!NN form and sets every field of CurrentFile (track/names.h); a
// directory part too long to hold ends the program (EndWithPathTooLong).
// CurrentFile.track_file_name is left empty when the user gave an empty name. In
// view mode only a file that can be read is taken: the command line's name of another ends the
// program (EndWithFileNotViewable), a typed one sounds the bell and the name is asked for again.
void PromptTrackFileName(bool first_pass);

// The link number prompt of the link switch, where the header shows the link number: returns the
// text typed, or the current link's number, given as its decimal text, when the user left with
// Esc. The prompt is cleared afterwards. Its status line names its keys and, while the table holds
// unsaved edits, says that they will be lost, with the mark; the caller draws its own line back.
Text<255> PromptLinkNumber(std::string_view current, bool unsaved_edits);

// The find prompt on the status line (its field after "Find:", its keys after the field): true
// with the text typed on Enter, which may be empty; false when the user left with Esc. The field
// is left as typed: the caller draws its own status line back.
bool PromptFindText(Text<255>& typed);
