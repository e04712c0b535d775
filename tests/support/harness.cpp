/*
 * Gives a test its own working directory, drives the program through one scripted run on the
 * in-memory console, and reads back files and screen cells. Screen rows go from raw glyph bytes
 * through code page 437 to UTF-8 text. Table images are plain strings of 61-byte entries that the
 * Put helpers patch in place.
 */
#include "tests/support/harness.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/driver.h"
#include "console/cp437.h"
#include "console/services/command_line.h"

void ScratchDirTest::SetUp() {
  // mkdtemp writes the chosen name over the X's, so the pattern must be a writable array.
  char pattern[] = "/tmp/quorvax-test-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  dir_ = pattern;
  old_cwd_ = std::filesystem::current_path().string();
  std::filesystem::current_path(dir_);
}

void ScratchDirTest::TearDown() {
  // Leaves the directory before it is deleted. Owner rights are then added back to dir_ itself,
  // since a test may have taken them away and the removal needs them.
  std::filesystem::current_path(old_cwd_);
  std::error_code ignored;
  std::filesystem::permissions(dir_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(dir_, ignored);
}

std::string TailBytes(std::size_t size) {
  std::string tail(size, '\0');
  // The values start 7, 138, 13; as 131 is odd, they repeat only after 256 bytes.
  for (std::size_t i = 0; i < size; ++i) tail[i] = static_cast<char>((i * 131 + 7) % 256);
  return tail;
}

void ScratchDirTest::EmptyScratchDir() {
  for (const auto& entry : std::filesystem::directory_iterator(dir_))
    std::filesystem::remove_all(entry.path());
}

ProgramEnded RunSession(const std::string& argument, const std::vector<int>& keys,
                        const MemoryConsoleSetup& setup,
                        std::function<void(int keys_read)> before_key) {
  // The start comes first, because it would drop a hook set earlier.
  StartMemoryConsole(setup);
  if (before_key) SetBeforeKeyHook(std::move(before_key));
  QueueKeys(keys);
  SetCommandLine(argument.empty() ? 0 : 1, argument);
  try {
    // The program ends by throwing ProgramEnded, so a plain return counts as a failure.
    RunProgram();
  } catch (const ProgramEnded& ended) {
    EXPECT_FALSE(ended.script_exhausted) << "the program read more keys than the script holds";
    return ended;
  }
  ADD_FAILURE() << "RunProgram returned";
  return {};
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool FileExists(const std::string& path) {
  struct stat status;
  // lstat does not follow links, so a dangling symbolic link counts as existing.
  return lstat(path.c_str(), &status) == 0;
}

std::string NewTrackImage() {
  std::string image(976, '\0');
  for (int entry = 0; entry < 16; ++entry) image[entry * 61 + 60] = 1;
  return image;
}

void PutField(std::string& image, int entry, int field, const std::string& text) {
  // Entry 3, field 2 starts at 2 * 61 + 20 = 142. Longer text is cut at the width, and shorter
  // text is filled up with zeros.
  const int offset = (entry - 1) * 61 + (field == 1 ? 0 : 20);
  const int width = field == 1 ? 20 : 40;
  for (int i = 0; i < width; ++i)
    image[offset + i] = i < static_cast<int>(text.size()) ? text[i] : '\0';
}

void PutMH(std::string& image, int entry, unsigned char mh) {
  image[(entry - 1) * 61 + 60] = static_cast<char>(mh);
}

const ScreenCell& CellAt(int column, int row) {
  // The reference is to the live screen, so later drawing shows through it.
  return Screen.cells[row - 1][column - 1];
}

std::string RowBytes(int row, int first, int last) {
  std::string bytes;
  for (int column = first; column <= last; ++column)
    bytes.push_back(static_cast<char>(CellAt(column, row).glyph));
  return bytes;
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string Cp437ToUtf8(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) AppendUtf8(out, Cp437ToUnicode(c));
  return out;
}

std::string RowText(int row, int first, int last) {
  return Cp437ToUtf8(RowBytes(row, first, last));
}
