// Passes of the main loop: where each pass gets its name, how the program ends, and the text mode
// it gives back.
#include "app/driver.h"

#include <filesystem>

#include "console/keys.h"
#include "console/services/command_line.h"
#include "tests/support/editing.h"
#include "tests/support/harness.h"
#include "tests/support/keys.h"

namespace {

// A row's glyphs, columns first..last, in UTF-8.
std::string RowShown(const ConsoleScreen& screen, int row, int first, int last) {
  // The screen holds code page 437 bytes; converting them lets a test compare with a UTF-8 literal
  // such as the shaded field below.
  return Cp437ToUtf8(ScreenRowBytes(screen, row, first, last));
}

bool DirectoryIsEmpty() {
  // A default-constructed iterator is the end iterator, so the two are equal only when the
  // directory has no entry.
  return std::filesystem::directory_iterator(".") == std::filesystem::directory_iterator();
}

// Twelve glyphs, one for each of columns 21 to 32.
constexpr const char* kEmptyNameField = "░░░░░░░░░░░░";

class PassesTest : public ScratchDirTest {};

TEST_F(PassesTest, CommandLineNameServesTheFirstPassOnly) {
  std::vector<ConsoleScreen> screens;
  const ProgramEnded ended =
      RunSession("FOO", Script({Ext(kScanF9), Typed("BAR"), {kKeyEnter, kKeyEsc}}), {},
                 [&screens](int) { screens.push_back(Screen); });
  EXPECT_EQ(ended.status, 0);
  EXPECT_TRUE(FileExists("FOO.!01"));
  EXPECT_TRUE(FileExists("BAR.!01"));
  // The hook runs before each key code is read, so screens[i] is the screen after i codes: two for
  // F9, three for BAR, then Enter and Esc make seven. A wrong count stops the test here, before
  // the indexing below.
  ASSERT_EQ(screens.size(), 7u);

  // First pass: straight into the grid, the cursor hidden, the name in the header.
  EXPECT_EQ(RowShown(screens[0], 2, 21, 23), "FOO");
  // Bit 0x2000 of the shape hides the cursor; the mask leaves the other bits out of the check.
  EXPECT_EQ(screens[0].cursor_shape & 0x2000, 0x2000);

  // After F9 the prompt offers an empty field at column 21 of row 2, with a visible cursor.
  const ConsoleScreen& prompt = screens[2];
  EXPECT_EQ(RowShown(prompt, 2, 21, 32), kEmptyNameField);
  EXPECT_EQ(prompt.cursor_column, 21);
  EXPECT_EQ(prompt.cursor_row, 2);
  EXPECT_EQ(prompt.cursor_shape, kConsoleStandardCursor);
  EXPECT_EQ(RowShown(prompt, 3, 21, 30), "          ") << "the header of the last pass was cleared";
}

TEST_F(PassesTest, WithoutACommandLineTheFirstPassPrompts) {
  std::vector<ConsoleScreen> screens;
  const ProgramEnded ended = RunSession("", Script({Typed("FOO"), {kKeyEnter, kKeyEsc}}), {},
                                        [&screens](int) { screens.push_back(Screen); });
  EXPECT_EQ(ended.status, 0);
  EXPECT_TRUE(FileExists("FOO.!01"));
  ASSERT_FALSE(screens.empty());
  EXPECT_EQ(RowShown(screens[0], 2, 21, 32), kEmptyNameField);
  EXPECT_EQ(screens[0].cursor_shape, kConsoleStandardCursor);
}

// Every normal end, from a console in each of its text modes.
struct EndingCase {
  // Also becomes part of the test's name, so it must be unique and hold only letters and digits.
  const char* how;
  std::string argument;
  std::vector<int> keys;
  // Whether FOO.!01 exists at the end. It does after F9 too, since the first pass has already
  // created it.
  bool creates_file;
};

const EndingCase kEndings[] = {
    {"EnterAtFirstPrompt", "", {kKeyEnter}, false},
    {"EscAtFirstPrompt", "", Script({Typed("FOO"), {kKeyEsc}}), false},
    {"EnterAtPromptAfterF9", "FOO", Script({Ext(kScanF9), {kKeyEnter}}), true},
    {"EscAtPromptAfterF9", "FOO", Script({Ext(kScanF9), Typed("BAR"), {kKeyEsc}}), true},
    {"EscInTheGrid", "FOO", {kKeyEsc}, true},
    {"F10InTheGrid", "FOO", Ext(kScanF10), true},
};

struct EndingInMode {
  EndingCase ending;
  TextMode start_mode;
};

std::vector<EndingInMode> EveryEndingInEveryMode() {
  std::vector<EndingInMode> cases;
  for (const EndingCase& ending : kEndings)
    for (std::uint8_t rows : {25, 43, 50}) cases.push_back({ending, TextMode{3, rows}});
  return cases;
}

// GoogleTest finds this by the argument's type when it reports a case. The row count is widened to
// int because a std::uint8_t prints as a character: 50 would show as "2".
void PrintTo(const EndingInMode& c, std::ostream* out) {
  *out << c.ending.how << " from " << int{c.start_mode.rows} << " rows";
}

class ProgramEndTest : public ScratchDirTest, public ::testing::WithParamInterface<EndingInMode> {};

TEST_P(ProgramEndTest, EndsWithStatusZeroAndGivesTheTextModeBack) {
  const auto& [ending, start_mode] = GetParam();
  MemoryConsoleSetup setup;
  setup.text_mode = start_mode;
  // No real mode has these values, so the checks below fail if the hook never runs.
  TextMode mode_while_running{0, 0};
  const ProgramEnded ended =
      RunSession(ending.argument, ending.keys, setup, [&mode_while_running](int keys_read) {
        // Only the first call counts: it comes once the program waits for a key and before any
        // ending key takes effect.
        if (keys_read == 0) mode_while_running = Screen.text_mode;
      });

  EXPECT_EQ(ended.status, 0);
  EXPECT_EQ(mode_while_running.mode, kColourText80x25.mode);
  EXPECT_EQ(mode_while_running.rows, kColourText80x25.rows);
  EXPECT_EQ(Screen.text_mode.mode, start_mode.mode);
  EXPECT_EQ(Screen.text_mode.rows, start_mode.rows);
  EXPECT_EQ(Screen.cursor_shape, kConsoleStandardCursor);
  EXPECT_EQ(FileExists("FOO.!01"), ending.creates_file);
  if (!ending.creates_file) {
    // Stronger than the check for FOO.!01: no file of any name may be left.
    EXPECT_TRUE(DirectoryIsEmpty());
  }
  // BAR is typed only in the case that leaves the prompt with Esc, which must drop the name.
  EXPECT_FALSE(FileExists("BAR.!01"));
}

INSTANTIATE_TEST_SUITE_P(Endings, ProgramEndTest, ::testing::ValuesIn(EveryEndingInEveryMode()),
                         [](const auto& info) {
                           // Gives names such as EscInTheGridFrom43Rows.
                           return std::string(info.param.ending.how) + "From" +
                                  std::to_string(info.param.start_mode.rows) + "Rows";
                         });

TEST_F(PassesTest, FatalErrorLeavesTheConsoleIn80By25) {
  // One byte short of the 976 of a whole table, so the load fails before a key is needed, and the
  // script can be empty.
  WriteFileBytes("FOO.!01", std::string(975, '\0'));
  MemoryConsoleSetup setup;
  setup.text_mode = TextMode{3, 50};
  const ProgramEnded ended = RunSession("FOO", {}, setup);
  EXPECT_EQ(ended.status, 100);
  EXPECT_EQ(ended.message, "Runtime error 100 at read FOO.!01.");
  // Unlike the normal ends above, the 50 rows of the start do not come back.
  EXPECT_EQ(Screen.text_mode.rows, 25);
}

}  // namespace
