// The clock and the timer of the terminal backend; it also defines Today and Now of
// console/backend.h.
#pragma once

// How long an Esc waits for the rest of a key's sequence before it counts as Esc: about 25 ms,
// or ESCDELAY milliseconds when the user set it (as curses programs read it).
int EscDelayMilliseconds();
