// The status line through whole-program runs: each place names its own keys, the modified mark
// follows the table's unsaved edits, S says which file it wrote until the next key, and a key
// that changes nothing there draws nothing there.
#include "screen/status_line.h"

#include <string>
#include <vector>

#include "console/keys.h"
#include "console/services/command_line.h"
#include "tests/support/editing.h"
#include "tests/support/harness.h"
#include "tests/support/keys.h"
#include "tests/support/screen_fixture.h"
#include "version.h"

namespace {

std::string FooImage() {
  std::string image = NewTrackImage();
  PutField(image, 1, 1, "alpha");
  PutMH(image, 1, 7);
  return image;
}

std::string WithMark(const std::string& words) {
  return ExpectedStatusLine(words, true);
}

class StatusLineTest : public ScratchDirTest {
 protected:
  void SetUp() override {
    ScratchDirTest::SetUp();
    WriteFileBytes("FOO.!01", FooImage());
  }
};

// Each step's keys, then whether the mark shows when the next key is read, and the words of the
// status line then (the grid's unless given).
struct Step {
  std::vector<int> keys;
  bool marked;
  std::string words = kGridWords;
};

TEST_F(StatusLineTest, TheMarkShowsExactlyWhileTheTableHoldsUnsavedEdits) {
  const struct {
    const char* name;
    std::vector<Step> steps;
  } cases[] = {
      {"no edit", {{{}, false}, {kDown, false}, {{'S'}, false, "Saved FOO.!01"}}},
      {"an edit, then S",
       {{EditKeys(Typed("Z")), true}, {kDown, true}, {{'s'}, false, "Saved FOO.!01"}}},
      {"a second edit",
       {{EditKeys(Typed("Z")), true}, {Script({kLeft, EditKeys(Typed("4"))}), true}}},
      {"an MH edit", {{Script({kLeft, EditKeys(Typed("9"))}), true}}},
      {"a cancelled edit", {{Script({{kKeyEnter, 'Z'}, kF9}), false}}},
      {"an edit undone by a second one",
       {{EditKeys(Typed("Z")), true}, {EditKeys({kKeyBackspace}), false}}},
      {"an edit dropped by L and Esc", {{EditKeys(Typed("Z")), true}, {{'L', kKeyEsc}, false}}},
      {"an edit dropped by a switch to a new link",
       {{EditKeys(Typed("Z")), true},
        {{'l', '2', kKeyEnter}, false, "New file FOO.!12"},
        {{'S'}, false, "Saved FOO.!12"}}},
      {"an edit dropped by F9", {{EditKeys(Typed("Z")), true}, {kF9, false, kNamePromptWords}}},
      {"a new pass after F9",
       {{EditKeys(Typed("Z")), true}, {Script({kF9, Typed("FOO"), {kKeyEnter}}), false}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileBytes("FOO.!01", FooImage());
    std::vector<int> keys;
    std::vector<std::size_t> checks;
    for (const Step& step : c.steps) {
      keys.insert(keys.end(), step.keys.begin(), step.keys.end());
      checks.push_back(keys.size());
    }
    keys.push_back(kKeyEsc);
    const RecordedSession session = RecordSession("FOO", keys);
    ASSERT_EQ(session.before_key.size(), keys.size());
    for (std::size_t i = 0; i < checks.size(); ++i) {
      SCOPED_TRACE("after step " + std::to_string(i + 1));
      const ConsoleScreen& screen = session.before_key[checks[i]];
      EXPECT_EQ(MarkShown(screen), c.steps[i].marked);
      EXPECT_EQ(StatusLineBytes(screen), ExpectedStatusLine(c.steps[i].words, c.steps[i].marked));
    }
    EXPECT_EQ(session.ended.status, 0);
  }
}

TEST_F(StatusLineTest, TheCellEditorNamesItsOwnKeysWhileItRuns) {
  // A first edit sets the mark; the second edit's editor shows its keys with the mark, and the
  // grid's keys come back, with the mark, when it ends either way.
  const std::vector<int> keys =
      Script({EditKeys(Typed("Z")), {kKeyEnter, 'Y'}, kF9, {kKeyEnter, 'Q'}, kF10, {kKeyEsc}});
  const RecordedSession session = RecordSession("FOO", keys);
  ASSERT_EQ(session.before_key.size(), keys.size());
  EXPECT_EQ(StatusLineBytes(session.before_key[0]), ExpectedStatusLine(kGridWords));
  EXPECT_EQ(StatusLineBytes(session.before_key[1]), ExpectedStatusLine(kCellEditorWords))
      << "on the first key typed";
  EXPECT_EQ(StatusLineBytes(session.before_key[4]), WithMark(kGridWords))
      << "after F10 in the cell";
  EXPECT_EQ(StatusLineBytes(session.before_key[5]), WithMark(kCellEditorWords));
  EXPECT_EQ(StatusLineBytes(session.before_key[6]), WithMark(kCellEditorWords)) << "after Y";
  EXPECT_EQ(StatusLineBytes(session.before_key[8]), WithMark(kGridWords)) << "after F9 in the cell";
  EXPECT_EQ(StatusLineBytes(session.before_key[9]), WithMark(kCellEditorWords));
  EXPECT_EQ(StatusLineBytes(session.before_key.back()), WithMark(kGridWords)) << "after F10";
  // The glyphs of a typed Enter and Esc, in the status line's colours.
  const ConsoleScreen& editing = session.before_key[1];
  const std::string shown = StatusLineBytes(editing);
  EXPECT_NE(shown.find("Enter as \xAE"), std::string::npos);
  EXPECT_NE(shown.find("Esc as \x1B"), std::string::npos);
  for (int column = 1; column <= kScreenColumns; ++column) {
    const ScreenCell& cell = editing.cells[kStatusRow - 1][column - 1];
    EXPECT_EQ(+cell.foreground, kLightCyan) << "column " << column;
    EXPECT_EQ(+cell.background, kBlue) << "column " << column;
  }
  EXPECT_EQ(session.ended.status, 0);
}

// Row 25 in each place, glyph by glyph and in its colours: light cyan on blue over all 80
// columns, the mark's cell included.
TEST_F(StatusLineTest, EveryPlaceHasItsOwnLine) {
  const std::vector<int> kEdit = EditKeys(Typed("Z"));  // 4 keys
  const struct {
    const char* name;
    std::string argument;
    bool view_only;
    std::vector<int> keys;      // to the place, then out of the program
    int at;                     // the key read in the place
    const char* after_version;  // the row's glyphs after " Quorvax v" and the version
  } cases[] = {
      {"the grid",
       "FOO",
       false,
       {kKeyEsc},
       0,
       "  Enter edit  S save  L link  F9 open  F10 save & quit  Esc quit"},
      {"the cell editor", "FOO", false, Script({{kKeyEnter}, kF9, {kKeyEsc}}), 1,
       "  OVR  F10 keep  F9 drop  Ins INS/OVR  Enter as \u00AB  Esc as \u2190"},
      {"the name prompt at a start without a name",
       "",
       false,
       {kKeyEsc},
       0,
       "  Type a track file name  Enter open/create  Esc quit"},
      {"the name prompt after F9", "FOO", false, Script({kF9, {kKeyEsc}}), 2,
       "  Type a track file name  Enter open/create  Esc quit"},
      {"the link prompt",
       "FOO",
       false,
       {'L', kKeyEsc, kKeyEsc},
       1,
       "  Backspace, then the number  Enter open/create  Esc reload"},
      {"the link prompt with unsaved edits", "FOO", false, Script({kEdit, {'L', kKeyEsc, kKeyEsc}}),
       5, "* Unsaved edits will be lost:  Enter open/create  Esc reload"},
      {"after S", "FOO", false, Script({kEdit, {'S'}, kDown, {kKeyEsc}}), 5, "  Saved FOO.!01"},
      {"the help and the key that closes it after S", "FOO", false,
       Script({{'S'}, Ext(kScanF1), {'x', kKeyEsc}}), 4, "  Saved FOO.!01"},
      {"the key after S", "FOO", false, Script({{'S'}, kDown, {kKeyEsc}}), 3,
       "  Enter edit  S save  L link  F9 open  F10 save & quit  Esc quit"},
      {"the grid in view mode",
       "FOO",
       true,
       {kKeyEsc},
       0,
       "  READ-ONLY  Enter edit  L link  F9 open  F10 quit  Esc quit"},
      {"a file created at the start", "NEW", false, Script({kDown, {kKeyEsc}}), 0,
       "  New file NEW.!01"},
      {"the key after a file created at the start", "NEW", false, Script({kDown, {kKeyEsc}}), 2,
       "  Enter edit  S save  L link  F9 open  F10 save & quit  Esc quit"},
      {"a link created by a link switch", "FOO", false,
       Script({{'L', kKeyBackspace, '2', kKeyEnter, kKeyEsc}}), 4, "  New file FOO.!02"},
      {"a file created after F9", "FOO", false, Script({kF9, Typed("BAR"), {kKeyEnter, kKeyEsc}}),
       6, "  New file BAR.!01"},
      {"a link loaded, not created", "FOO", false,
       Script({{'L', kKeyBackspace, '1', kKeyEnter, kKeyEsc}}), 4,
       "  Enter edit  S save  L link  F9 open  F10 save & quit  Esc quit"},
      {"the cell editor in view mode", "FOO", true, Script({{kKeyEnter}, kF9, {kKeyEsc}}), 1,
       "  OVR  READ-ONLY  F10 keep  F9 drop  Enter as \u00AB  Esc as \u2190"},
      {"S in view mode, which saves nothing", "FOO", true, Script({kEdit, {'S', kKeyEsc}}), 5,
       "* READ-ONLY: nothing is written (started with -R)"},
      {"a missing link in view mode", "FOO", true,
       Script({{'L', kKeyBackspace, '7', kKeyEnter, kKeyEsc}}), 4,
       "  FOO.!07: file not found; view mode creates nothing"},
      {"a missing name in view mode, at the prompt again", "FOO", true,
       Script({kF9, Typed("NOPE"), {kKeyEnter, 'F', kKeyEsc, kKeyEsc}}), 7,
       "  NOPE.!01: file not found; view mode creates nothing"},
      {"the key after a missing name in view mode", "FOO", true,
       Script({kF9, Typed("NOPE"), {kKeyEnter, 'F', kKeyEsc, kKeyEsc}}), 8,
       "  READ-ONLY  Type a track file name  Enter open  Esc quit"},
      {"the name prompt in view mode", "FOO", true, Script({kF9, {kKeyEsc}}), 2,
       "  READ-ONLY  Type a track file name  Enter open  Esc quit"},
      {"the link prompt in view mode",
       "FOO",
       true,
       {'l', kKeyEsc, kKeyEsc},
       1,
       "  READ-ONLY  Backspace, then the number  Enter open  Esc reload"},
      {"the link prompt in view mode with edits", "FOO", true,
       Script({kEdit, {'l', kKeyEsc, kKeyEsc}}), 5,
       "* READ-ONLY  Unsaved edits will be lost:  Enter open  Esc reload"},
  };
  const ScreenRegion status_row{1, kStatusRow, kScreenColumns, kStatusRow};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileBytes("FOO.!01", FooImage());
    const ScreenFixture expected =
        ParseScreenFixture(std::string("[glyphs]\n Quorvax v") + QUORVAX_VERSION + c.after_version +
                           "\n[foreground]\n" + std::string(kScreenColumns, 'b') +
                           "\n[background]\n" + std::string(kScreenColumns, '1') + "\n");
    ViewOnly = c.view_only;
    bool checked = false;
    const ProgramEnded ended = RunWatchedSession(c.argument, c.keys, [&](int keys_read) {
      if (keys_read != c.at) return;
      checked = true;
      EXPECT_TRUE(ScreenMatches(expected, status_row));
    });
    ViewOnly = false;
    EXPECT_TRUE(checked);
    EXPECT_EQ(ended.status, 0);
  }
}

// A cell of the status line is scribbled on before a key; it stays scribbled unless that key
// had reason to draw the whole line. Moving and the mark draw at most the mark's cell; S draws
// its notice, and the key after it the grid's keys again.
TEST_F(StatusLineTest, KeysDrawOnlyWhatChangesOnTheStatusLine) {
  constexpr int kScribbled = 60;
  const struct {
    const char* name;
    std::vector<int> before;  // keys before the scribble
    std::vector<int> key;     // the key after it
    bool redrawn;
  } cases[] = {
      {"Down", {}, kDown, false},
      {"S without edits", {}, {'S'}, true},
      {"S that takes the mark away", EditKeys(Typed("Z")), {'S'}, true},
      {"the key after S", {'S'}, kDown, true},
      {"the second key after S", Script({{'S'}, kDown}), kDown, false},
      {"a keystroke in a cell", {kKeyEnter}, {'Z'}, false},
      {"Enter, which starts the cell editor", {}, {kKeyEnter}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileBytes("FOO.!01", FooImage());
    const std::size_t at = c.before.size();
    const std::vector<int> keys = Script({c.before, c.key, {kKeyEsc}, kF9, {kKeyEsc}});
    const RecordedSession session = RecordSession("FOO", keys, [&](int keys_read) {
      if (keys_read == static_cast<int>(at))
        Screen.cells[kStatusRow - 1][kScribbled - 1].glyph = 'X';
    });
    ASSERT_GT(session.before_key.size(), at + c.key.size());
    const ConsoleScreen& after = session.before_key[at + c.key.size()];
    EXPECT_EQ(after.cells[kStatusRow - 1][kScribbled - 1].glyph == 'X', !c.redrawn);
  }
}

// The line is built from its parts: a version of any length gives 78 columns with the mark's
// blank right after the version, and a key that no longer fits is left out whole.
TEST(StatusLineTextTest, AVersionOfAnyLengthGivesALineOf78ColumnsOfWholeKeys) {
  const struct {
    std::string version;
    Place place;
    std::string expected;
  } cases[] = {
      {"1.10", Place::kGrid,
       " Quorvax v1.10  Enter edit  S save  L link  F9 open  F10 save & quit  Esc quit"},
      {"12.34.56", Place::kGrid,
       " Quorvax v12.34.56  Enter edit  S save  L link  F9 open  F10 save & quit      "},
      // F10's words no longer fit, and Esc's shorter ones would: they stay out all the same.
      {"10.20.30-beta.4", Place::kGrid,
       " Quorvax v10.20.30-beta.4  Enter edit  S save  L link  F9 open                "},
      {"1.10", Place::kCellEditor,
       " Quorvax v1.10  OVR  F10 keep  F9 drop  Ins INS/OVR  Enter as \xAE  Esc as \x1B     "},
      {"2", Place::kCellEditor,
       " Quorvax v2  OVR  F10 keep  F9 drop  Ins INS/OVR  Enter as \xAE  Esc as \x1B        "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("version " + c.version);
    const std::string line(TextView(StatusLineText(c.version, WordsOf(c.place, false))));
    EXPECT_EQ(line, c.expected);
    EXPECT_EQ(line.size(), 78u);
    const int mark = ModifiedMarkColumnFor(c.version);
    EXPECT_EQ(line.substr(0, static_cast<std::size_t>(mark)), " Quorvax v" + c.version + " ");
  }
}

}  // namespace
