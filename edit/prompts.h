// The prompts in the header: the track file name at the start of a pass, and the link number of
// the link switch. Both are typed with the line input in green on black, with the console's own
// cursor shape, and leave the cursor hidden.
#pragma once

// Obtains the name at the start of a pass (the command line's name in the first pass, when it
// has one; otherwise the prompt where the header shows the base name), brings it to the BASE.!NN
// form and sets TrackFileName, BaseName, LinkNumber, LinkCount and FileDate (track/names.h).
// TrackFileName is left empty when the user gave an empty name.
void PromptTrackFileName(bool first_pass);
