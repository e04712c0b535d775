// Replays the fuzz corpus (fuzz/corpus/image, keys and text) through the same entry points
// as the libFuzzer targets of fuzz/run.sh, so every input kept there is checked in every build.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/fuzz_entry.h"
#include "tests/support/harness.h"

namespace {

using Entry = std::string (*)(const std::uint8_t*, std::size_t);

struct Corpus {
  const char* directory;  // under fuzz/corpus/
  Entry entry;
};

std::vector<std::filesystem::path> Inputs(const char* directory) {
  std::vector<std::filesystem::path> inputs;
  const std::filesystem::path root =
      std::filesystem::path(QUORVAX_SOURCE_DIR) / "fuzz" / "corpus" / directory;
  for (const auto& entry : std::filesystem::directory_iterator(root))
    if (entry.is_regular_file()) inputs.push_back(entry.path());
  std::sort(inputs.begin(), inputs.end());
  return inputs;
}

TEST(FuzzCorpusTest, EveryKeptInputPassesItsTarget) {
  const Corpus corpora[] = {{"image", fuzz::FuzzImageInput},
                            {"keys", fuzz::FuzzKeysInput},
                            {"text", fuzz::FuzzTextInput}};
  for (const Corpus& corpus : corpora) {
    const std::vector<std::filesystem::path> inputs = Inputs(corpus.directory);
    EXPECT_FALSE(inputs.empty()) << "no corpus in fuzz/corpus/" << corpus.directory;
    for (const std::filesystem::path& input : inputs) {
      const std::string bytes = ReadFileBytes(input.string());
      EXPECT_EQ(corpus.entry(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), "")
          << input;
    }
  }
  std::filesystem::remove_all(fuzz::ScratchDirectory());
}

}  // namespace
