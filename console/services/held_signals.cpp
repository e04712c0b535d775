/*
 * Blocks through sigprocmask and returns the old mask, so nested holds unwind in reverse order.
 */
#include "console/services/held_signals.h"

#include <signal.h>

HeldSignals HoldAllSignals() {
  HeldSignals held;
  sigset_t all;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &held.before);
  return held;
}

void ReleaseSignals(const HeldSignals& held) {
  sigprocmask(SIG_SETMASK, &held.before, nullptr);
}
