// A clock that never jumps, for a bound on how long a step may take.
#pragma once

// Seconds since a fixed point in the past, on a clock that the setting of the date does not
// move. Async-signal-safe.
double MonotonicSeconds();
