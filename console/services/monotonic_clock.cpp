/*
 * Joins seconds and nanoseconds into one number: 2 and 500000000 give 2.5.
 */
#include "console/services/monotonic_clock.h"

#include <ctime>

double MonotonicSeconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}
