// Dating a file, for the tests and the benchmarks that need a family with known dates. Free of
// GoogleTest, so that a benchmark links it too.
#pragma once

#include <string>

// Sets a file's modification (and access) time to local noon of the date; false, with errno set,
// when the file's times cannot be set.
[[nodiscard]] bool SetFileDate(const std::string& path, int year, int month, int day);
