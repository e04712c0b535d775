// libFuzzer target: a track file image, loaded, drawn, visited and saved (fuzz/fuzz_entry.h).
#include <cstdio>
#include <cstdlib>

#include "fuzz/fuzz_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string problem = fuzz::FuzzImageInput(data, size);
  if (!problem.empty()) {
    std::fprintf(stderr, "quorvax image fuzz: %s\n", problem.c_str());
    std::abort();
  }
  return 0;
}
