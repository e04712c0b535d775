// Shared helpers for the tests: a scratch directory per test, running the whole program against
// the in-memory console with a key script (tests/support/keys.h), and reading the screen and files
// back.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "console/memory/memory.h"
#include "console/screen.h"

// A fresh temporary directory that is the working directory for the test's lifetime.
class ScratchDirTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Removes every entry of the directory, for a test that runs its cases one after another.
  void EmptyScratchDir();
  std::string dir_;
  std::string old_cwd_;
};

// Runs the whole program: the command-line name (none when empty), then the keys; before_key,
// when given, runs before each key is read (see SetBeforeKeyHook).
// Returns how it ended; a run that reads past its script reports a test failure.
ProgramEnded RunSession(const std::string& argument, const std::vector<int>& keys,
                        const MemoryConsoleSetup& setup = {},
                        std::function<void(int keys_read)> before_key = {});

// Files.
std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);
bool FileExists(const std::string& path);
// Bytes that differ from place to place, for the part of a file after its table.
std::string TailBytes(std::size_t size);

// A 976-byte image with 16 empty entries and MH 1, as a newly created file.
std::string NewTrackImage();
// Puts a text into entry (1-16) field 1 (Track String at 0), 2 (Reply String at 20) of an image.
void PutField(std::string& image, int entry, int field, const std::string& text);
void PutMH(std::string& image, int entry, unsigned char mh);

// The screen.
const ScreenCell& CellAt(int column, int row);
// The glyph bytes of a row (columns first..last), as they are on screen.
std::string RowBytes(int row, int first = 1, int last = kScreenColumns);
// The same in UTF-8, for messages a person can read.
std::string RowText(int row, int first = 1, int last = kScreenColumns);
// Code page 437 bytes as UTF-8 text.
std::string Cp437ToUtf8(const std::string& bytes);
// Appends one character (below U+10000) in UTF-8.
void AppendUtf8(std::string& out, char32_t c);
