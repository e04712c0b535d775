// Reading the terminal: the bytes it sends are gathered in a buffer and decoded into keys one
// at a time as the program asks for them (console/terminal/decoder.h). ReadKey (the backend's
// key read, console/backend.h) acts on the deferred signals, hands out keys while any wait, and
// only when none does sends the screen update and waits. Ctrl+C is acted on as soon as it is
// read, ahead of the keys before it; the end of the terminal (end-of-file or an I/O error) ends
// the program as a hangup does.
#pragma once

// Drops the keys typed but not yet read, here and in the terminal's own queue.
void DiscardTypedKeys();
