// What the program does when it is ended by something other than the user's own keys: a
// terminating signal, the end of the terminal, or a crash. The terminal backend calls it on those
// ways out, after the terminal has been given back and before the exit notes are written.
//
// The console knows nothing of the layers above it, so this is only declared here; the track
// layer defines it (track/rescue.cpp) and the linker joins the two, as it joins the core to the
// backend it is built with. A fixed name resolved at link time keeps the include order downward
// without a callback registered at run time: there is one program and one thing to save, and no
// pointer a crash could have overwritten is followed from the signal handler. The memory backend
// has no signal exits and never calls it.
#pragma once

// Must be async-signal-safe: a signal handler calls it (console/terminal/signals.h lists what
// runs there).
void SaveUnsavedWorkBeforeForcedExit();
