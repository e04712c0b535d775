#include "screen/cursor.h"

#include <map>
#include <string>

#include "console/cursor_shape.h"
#include "console/keys.h"
#include "tests/support/harness.h"
#include "tests/support/keys.h"
#include "tests/support/screen_fixture.h"

namespace {

constexpr int kColourText = 3;
constexpr int kMonochrome = 7;

void StartConsole(int video_mode) {
  MemoryConsoleSetup setup;
  setup.video_mode = video_mode;
  StartMemoryConsole(setup);
}

struct DisplayCase {
  int video_mode;
  std::uint16_t shape_before;  // what the console shows when the shapes are worked out
  bool colour;
  std::uint16_t overwrite, insert;
};

const DisplayCase kDisplays[] = {
    {kColourText, kConsoleStandardCursor, true, 0x0607, 0x0004},
    {kMonochrome, kConsoleStandardCursor, false, 0x0B0C, 0x090C},
    // Any mode but 7 is a colour display; the standard shape is whatever the console showed.
    {2, 0x0E0F, true, 0x0607, 0x0004},
    {kMonochrome, 0x0B0C, false, 0x0B0C, 0x090C},
};

TEST(CursorShapesTest, InitCursorShapesChoosesShapesByDisplayAndHidesTheCursor) {
  for (const DisplayCase& c : kDisplays) {
    SCOPED_TRACE("video mode " + std::to_string(c.video_mode));
    StartConsole(c.video_mode);
    SetConsoleCursorShape(c.shape_before);
    InitCursorShapes();
    EXPECT_EQ(ColourDisplay, c.colour);
    EXPECT_EQ(CursorShapes.hidden, 0x2000);
    EXPECT_EQ(CursorShapes.standard, c.shape_before);
    EXPECT_EQ(CursorShapes.overwrite, c.overwrite);
    EXPECT_EQ(CursorShapes.insert, c.insert);
    EXPECT_EQ(GetCursorShape(), 0x2000);
    EXPECT_EQ(Screen.cursor_shape, 0x2000);
  }
}

TEST(CursorShapesTest, ApplyEditCursorShowsTheInsertFlag) {
  for (const DisplayCase& c : kDisplays) {
    SCOPED_TRACE("video mode " + std::to_string(c.video_mode));
    StartConsole(c.video_mode);
    InitCursorShapes();
    for (const bool insert : {true, false, false, true, true}) {
      ApplyEditCursor(insert);
      EXPECT_EQ(GetCursorShape(), insert ? c.insert : c.overwrite) << "insert mode " << insert;
    }
  }
}

TEST(CursorShapesTest, ExchangeReturnsTheShapeItReplaces) {
  StartConsole(kColourText);
  std::uint16_t previous = GetCursorShape();
  for (const std::uint16_t shape : {0x2000, 0x0607, 0x0607, 0x0004, 0x0D0E, 0x2607}) {
    EXPECT_EQ(ExchangeCursorShape(shape), previous) << std::hex << shape;
    EXPECT_EQ(GetCursorShape(), shape) << std::hex << shape;
    EXPECT_EQ(Screen.cursor_shape, shape) << std::hex << shape;
    previous = shape;
  }
}

// The terminal backend shows a shape word by the look it reads back from it: every word the
// editor sets must read back as the look it stands for, on both kinds of display, and any other
// word (the console's own shape) as the terminal's own cursor.
TEST(CursorShapesTest, EveryShapeReadsBackAsItsLook) {
  for (const int video_mode : {kColourText, kMonochrome}) {
    SCOPED_TRACE("video mode " + std::to_string(video_mode));
    StartConsole(video_mode);
    InitCursorShapes();
    EXPECT_EQ(LookOfCursorShape(CursorShapes.hidden), CursorLook::kHidden);
    EXPECT_EQ(LookOfCursorShape(CursorShapes.standard), CursorLook::kStandard);
    EXPECT_EQ(LookOfCursorShape(CursorShapes.overwrite), CursorLook::kOverwrite);
    EXPECT_EQ(LookOfCursorShape(CursorShapes.insert), CursorLook::kInsert);
  }
  for (const std::uint16_t shape : {0x0D0E, 0x0E0F, 0x0000, 0x0707})
    EXPECT_EQ(LookOfCursorShape(shape), CursorLook::kStandard) << std::hex << shape;
  for (const std::uint16_t shape : {0x2000, 0x2607, 0x3F0F})
    EXPECT_EQ(LookOfCursorShape(shape), CursorLook::kHidden) << std::hex << shape;
}

class CursorSessionTest : public ScratchDirTest {};

// The shape in force at each key read of a whole session, on both kinds of display: hidden in
// the grid, the console's own shape at the name prompt, the cell editor's overwrite shape from
// its first key on and its shapes after Ins, hidden again after the editor.
TEST_F(CursorSessionTest, ShapeAtEveryKeyOnColourAndMonochrome) {
  for (const int video_mode : {kColourText, kMonochrome}) {
    SCOPED_TRACE("video mode " + std::to_string(video_mode));
    const std::uint16_t overwrite = video_mode == kMonochrome ? 0x0B0C : 0x0607;
    const std::uint16_t insert = video_mode == kMonochrome ? 0x090C : 0x0004;
    const std::uint16_t standard = kConsoleStandardCursor;
    // Key index -> the shape expected before that key is read.
    const std::map<int, std::uint16_t> expected = {
        {0, standard},   // 'F' at the name prompt
        {4, 0x2000},     // Enter in the grid
        {5, overwrite},  // the cell editor starts in overwrite mode, and shows it
        {7, insert},     // after the first Ins
        {9, overwrite},  // after the second Ins
        {11, 0x2000},    // Esc in the grid, after F10 left the cell editor
    };
    const std::vector<int> keys = Script({Typed("FOO"),
                                          {kKeyEnter},
                                          {kKeyEnter},
                                          Ext(kScanIns),
                                          Ext(kScanIns),
                                          Ext(kScanF10),
                                          {kKeyEsc}});
    std::map<int, std::uint16_t> seen;
    MemoryConsoleSetup setup;
    setup.video_mode = video_mode;
    const ProgramEnded ended = RunWatchedSession(
        "", keys, [&](int keys_read) { seen[keys_read] = Screen.cursor_shape; }, setup);
    EXPECT_EQ(ended.status, 0);
    for (const auto& [key, shape] : expected)
      EXPECT_EQ(seen[key], shape) << "before key " << key << std::hex << ": expected 0x" << shape
                                  << ", found 0x" << seen[key];
  }
}

// With the name on the command line the first key is read in the grid: the cursor has been
// hidden since start-up.
TEST_F(CursorSessionTest, HiddenFromStartUpWhenTheNameIsGiven) {
  for (const int video_mode : {kColourText, kMonochrome}) {
    SCOPED_TRACE("video mode " + std::to_string(video_mode));
    MemoryConsoleSetup setup;
    setup.video_mode = video_mode;
    std::uint16_t first_shape = 0;
    const ProgramEnded ended = RunWatchedSession(
        "FOO", {kKeyEsc}, [&](int) { first_shape = Screen.cursor_shape; }, setup);
    EXPECT_EQ(ended.status, 0);
    EXPECT_EQ(first_shape, 0x2000);
  }
}

}  // namespace
