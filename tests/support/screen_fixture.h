// Whole screens, or parts of them, compared against fixtures a person can read.
//
// A fixture is text in up to three sections, each opened by a line that holds only its name:
//
//   anything before the first section is a comment
//   [glyphs]
//   ╔════ ... one line per screen row, one character per cell, in UTF-8 (code page 437 glyphs)
//   [foreground]
//   3333 ... one letter per cell: the colour number 0-9 or a-f, or ? for any colour
//   [background]
//   0000 ... the same, 0-7 or ?
//
// Each section holds exactly one line per row of the region compared. Glyph lines shorter than
// the region are padded with blanks, so trailing blanks may be left out (and may be lost by an
// editor without harm); colour lines must be exactly as wide as the region. A section that is
// left out is not compared, so a fixture may check the text alone. A blank is U+0020 and means
// byte 32; every other character must be a code page 437 glyph. In a fixture file,
// "Quorvax v#.#" stands for the start of the status line with the version of the build.
//
// Typical use:
//
//   EXPECT_TRUE(ScreenMatches(LoadScreenFixture("frame.txt")));
//   EXPECT_TRUE(ScreenMatches(ParseScreenFixture(R"([glyphs]
//   Feb 1, 2024
//   [foreground]
//   eeeeeeeeeeee
//   )"), ScreenRegion{37, 2, 48, 2}));
//
// On a mismatch the result names the first differing row and column, both cells (glyph,
// foreground, background), the row as expected and as found, and how many cells differ.
// ScreenAsFixture writes the screen in the same form, for making a new fixture from a screen
// that has been checked by eye.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "console/memory/memory.h"
#include "console/screen.h"

// A rectangle of the screen, 1-based and inclusive; the default is the whole screen.
struct ScreenRegion {
  int first_column = 1;
  int first_row = 1;
  int last_column = kScreenColumns;
  int last_row = kScreenRows;
};

struct ScreenFixture {
  // One entry per row of the region; an empty vector means the section was not given.
  std::vector<std::string> glyphs;  // UTF-8
  std::vector<std::string> foreground;
  std::vector<std::string> background;
  std::string problem;  // why the text could not be read as a fixture; empty when it could
};

// Reads fixture text as described above.
ScreenFixture ParseScreenFixture(const std::string& text);
// Reads tests/fixtures/NAME of the source tree.
ScreenFixture LoadScreenFixture(const std::string& name);

// The part of a whole-screen fixture that covers the region, for comparing only that part:
//   ScreenMatches(CropScreenFixture(frame, region), region)
ScreenFixture CropScreenFixture(const ScreenFixture& whole, const ScreenRegion& region);

// Compares the region of the in-memory screen with the fixture.
::testing::AssertionResult ScreenMatches(const ScreenFixture& expected,
                                         const ScreenRegion& region = {});

// The region of the screen as fixture text with all three sections.
std::string ScreenAsFixture(const ScreenRegion& region = {});

// RunSession with a hook that is called before each key is read, with the number of keys read
// so far: the place to look at the screen between keys or to change the clock. (RunSession
// itself starts the console afresh, which drops any hook set before it.)
ProgramEnded RunWatchedSession(const std::string& argument, const std::vector<int>& keys,
                               std::function<void(int keys_read)> before_key,
                               const MemoryConsoleSetup& setup = {});
