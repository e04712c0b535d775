// The clocks of the terminal backend and the Esc delay; it also defines Today and Now of
// console/backend.h.
#pragma once

// Milliseconds on a clock that only goes forward (CLOCK_MONOTONIC), for the waits of the key
// read, the answers' wait and the pace of the screen; read without a system call.
long long MonotonicMilliseconds();

// How long an Esc waits for the rest of a key's sequence before it counts as Esc: about 25 ms,
// or ESCDELAY milliseconds when the user set it (as curses programs read it).
int EscDelayMilliseconds();
