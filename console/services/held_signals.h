// Holding every signal while a file that must be whole is written: a signal that comes
// meanwhile waits, and comes once the mask before is put back.
#pragma once

#include <csignal>

// The signal mask before HoldAllSignals, to put back.
struct HeldSignals {
  sigset_t before;
};

// Holds every signal that can be held. Async-signal-safe.
HeldSignals HoldAllSignals();
// Puts back the mask before HoldAllSignals; a signal held meanwhile comes now. Async-signal-safe.
void ReleaseSignals(const HeldSignals& held);
