// libFuzzer target: key codes through the whole program, optionally over a given track file
// (fuzz/fuzz_entry.h).
#include <cstdio>
#include <cstdlib>

#include "fuzz/fuzz_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string problem = fuzz::FuzzKeysInput(data, size);
  if (!problem.empty()) {
    std::fprintf(stderr, "quorvax key fuzz: %s\n", problem.c_str());
    std::abort();
  }
  return 0;
}
