// The status line through whole-program runs: the modified mark follows the table's unsaved
// edits, the cell editor names its own keys while it runs, and a key that changes nothing there
// draws nothing there.
#include "screen/status_line.h"

#include <string>
#include <vector>

#include "console/keys.h"
#include "tests/edit_support.h"
#include "tests/harness.h"

namespace {

const std::vector<int> kLeft = Ext(kScanLeft), kDown = Ext(kScanDown), kF9 = Ext(kScanF9),
                       kF10 = Ext(kScanF10);

std::string FooImage() {
  std::string image = NewTrackImage();
  PutField(image, 1, 1, "alpha");
  PutMH(image, 1, 7);
  return image;
}

std::vector<int> EditKeys(const std::vector<int>& keys) {
  return Script({{kKeyEnter}, keys, kF10});
}

std::string StatusBytes(const ConsoleScreen& screen) {
  return ScreenRowBytes(screen, kStatusRow, 1, 78);
}

std::string WithMark(const std::string& words) {
  return ExpectedStatusLine(words, true);
}

bool MarkShown(const ConsoleScreen& screen) {
  return screen.cells[kStatusRow - 1][kModifiedMarkColumn - 1].glyph == kModifiedMark;
}

class StatusLineTest : public ScratchDirTest {
 protected:
  void SetUp() override {
    ScratchDirTest::SetUp();
    WriteFileBytes("FOO.!01", FooImage());
  }
};

// Each step's keys, then whether the mark shows when the next key is read.
struct Step {
  std::vector<int> keys;
  bool marked;
};

TEST_F(StatusLineTest, TheMarkShowsExactlyWhileTheTableHoldsUnsavedEdits) {
  const struct {
    const char* name;
    std::vector<Step> steps;
  } cases[] = {
      {"no edit", {{{}, false}, {kDown, false}, {{'S'}, false}}},
      {"an edit, then S", {{EditKeys(Typed("Z")), true}, {kDown, true}, {{'s'}, false}}},
      {"a second edit",
       {{EditKeys(Typed("Z")), true}, {Script({kLeft, EditKeys(Typed("4"))}), true}}},
      {"an MH edit", {{Script({kLeft, EditKeys(Typed("9"))}), true}}},
      {"a cancelled edit", {{Script({{kKeyEnter, 'Z'}, kF9}), false}}},
      {"an edit undone by a second one",
       {{EditKeys(Typed("Z")), true}, {EditKeys({kKeyBackspace}), false}}},
      {"an edit dropped by L and Esc", {{EditKeys(Typed("Z")), true}, {{'L', kKeyEsc}, false}}},
      {"an edit dropped by a switch to a new link",
       {{EditKeys(Typed("Z")), true}, {{'l', '2', kKeyEnter}, false}, {{'S'}, false}}},
      {"an edit dropped by F9", {{EditKeys(Typed("Z")), true}, {kF9, false}}},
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
      EXPECT_EQ(StatusBytes(screen),
                c.steps[i].marked ? WithMark(kGridWords) : ExpectedStatusLine(kGridWords));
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
  EXPECT_EQ(StatusBytes(session.before_key[0]), ExpectedStatusLine(kGridWords));
  EXPECT_EQ(StatusBytes(session.before_key[1]), ExpectedStatusLine(kCellEditorWords))
      << "on the first key typed";
  EXPECT_EQ(StatusBytes(session.before_key[4]), WithMark(kGridWords)) << "after F10 in the cell";
  EXPECT_EQ(StatusBytes(session.before_key[5]), WithMark(kCellEditorWords));
  EXPECT_EQ(StatusBytes(session.before_key[6]), WithMark(kCellEditorWords)) << "after Y";
  EXPECT_EQ(StatusBytes(session.before_key[8]), WithMark(kGridWords)) << "after F9 in the cell";
  EXPECT_EQ(StatusBytes(session.before_key[9]), WithMark(kCellEditorWords));
  EXPECT_EQ(StatusBytes(session.before_key.back()), WithMark(kGridWords)) << "after F10";
  // The glyphs of a typed Enter and Esc, in the status line's colours.
  const ConsoleScreen& editing = session.before_key[1];
  const std::string shown = StatusBytes(editing);
  EXPECT_NE(shown.find("Enter as \xAE"), std::string::npos);
  EXPECT_NE(shown.find("Esc as \x1B"), std::string::npos);
  for (int column = 1; column <= kScreenColumns; ++column) {
    const ScreenCell& cell = editing.cells[kStatusRow - 1][column - 1];
    EXPECT_EQ(+cell.foreground, kLightCyan) << "column " << column;
    EXPECT_EQ(+cell.background, kBlue) << "column " << column;
  }
  EXPECT_EQ(session.ended.status, 0);
}

// A cell of the status line is scribbled on before a key; it stays scribbled unless that key
// had reason to draw the whole line. Moving, S and the mark draw at most the mark's cell.
TEST_F(StatusLineTest, KeysDrawOnlyWhatChangesOnTheStatusLine) {
  constexpr int kScribbled = 60;
  const struct {
    const char* name;
    std::vector<int> before;  // keys before the scribble
    std::vector<int> key;     // the key after it
    bool redrawn;
  } cases[] = {
      {"Down", {}, kDown, false},
      {"S without edits", {}, {'S'}, false},
      {"S that takes the mark away", EditKeys(Typed("Z")), {'S'}, false},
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
      {"1.10", Place::kCellEditor,
       " Quorvax v1.10  F10 keep  F9 drop  Ins insert/overwrite  Enter as \xAE  Esc as \x1B "},
      {"2", Place::kCellEditor,
       " Quorvax v2  F10 keep  F9 drop  Ins insert/overwrite  Enter as \xAE  Esc as \x1B    "},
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
