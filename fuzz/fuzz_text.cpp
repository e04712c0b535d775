// libFuzzer target: a text for --import, read whole and in pieces, and tables through their text
// form and back (fuzz/fuzz_entry.h).
#include <cstdio>
#include <cstdlib>

#include "fuzz/fuzz_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string problem = fuzz::FuzzTextInput(data, size);
  if (!problem.empty()) {
    std::fprintf(stderr, "quorvax text fuzz: %s\n", problem.c_str());
    std::abort();
  }
  return 0;
}
