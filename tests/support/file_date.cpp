/*
 * Turns a calendar date into a local timestamp and stamps it on a file.
 */
#include "tests/support/file_date.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>

bool SetFileDate(const std::string& path, int year, int month, int day) {
  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = 12;
  // -1 lets mktime work out whether daylight saving time applies on that date.
  local.tm_isdst = -1;
  const std::time_t when = std::mktime(&local);
  const timespec times[2] = {{when, 0}, {when, 0}};
  return utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}
