// The clock and the timer of the terminal backend: the local date and time of day for the
// header (console/backend.h), the monotonic clock of the key read's waits, and how long an Esc
// waits for the rest of a key's sequence.
#include "console/terminal/clock.h"

#include <cstdlib>
#include <ctime>

#include "console/backend.h"

namespace {

std::tm LocalTime() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

}  // namespace

Date Today() {
  const std::tm local = LocalTime();
  return Date{static_cast<std::uint16_t>(local.tm_year + 1900),
              static_cast<std::uint16_t>(local.tm_mon + 1),
              static_cast<std::uint16_t>(local.tm_mday)};
}

TimeOfDay Now() {
  const std::tm local = LocalTime();
  return TimeOfDay{static_cast<std::uint16_t>(local.tm_hour),
                   static_cast<std::uint16_t>(local.tm_min)};
}

long long MonotonicMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

int EscDelayMilliseconds() {
  constexpr int kDefault = 25;
  const char* text = std::getenv("ESCDELAY");
  if (text == nullptr || text[0] == '\0') return kDefault;
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  return *end == '\0' && value >= 0 && value <= 10000 ? static_cast<int>(value) : kDefault;
}
