// The help (F1, or Ctrl+G) in every place where the program waits for keys: it shows that place's
// keys over the table, the next key closes it and does nothing else, and the screen is then back
// exactly as it was: every cell with its colours, the cursor's position and its shape.
#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "console/cursor_shape.h"
#include "console/keys.h"
#include "console/memory/memory.h"
#include "console/services/command_line.h"
#include "screen/layout.h"
#include "screen/status_line.h"
#include "tests/support/editing.h"
#include "tests/support/harness.h"
#include "tests/support/keys.h"
#include "tests/support/screen_fixture.h"

namespace {

std::string FooImage() {
  std::string image = NewTrackImage();
  PutField(image, 1, 1, "one");
  PutField(image, 1, 2, "reply");
  return image;
}

// The first difference between two screens, in what a user sees: a cell's glyph or colours, the
// cursor's place or shape. Empty when they look the same.
std::string ScreenDifference(const ConsoleScreen& before, const ConsoleScreen& after) {
  std::ostringstream out;
  for (int row = 1; row <= kScreenRows; ++row)
    for (int column = 1; column <= kScreenColumns; ++column) {
      const ScreenCell& a = before.cells[row - 1][column - 1];
      const ScreenCell& b = after.cells[row - 1][column - 1];
      if (a.glyph != b.glyph || a.foreground != b.foreground || a.background != b.background) {
        out << "column " << column << ", row " << row << ": glyph " << int(a.glyph) << " fg "
            << int(a.foreground) << " bg " << int(a.background) << " became glyph " << int(b.glyph)
            << " fg " << int(b.foreground) << " bg " << int(b.background);
        return out.str();
      }
    }
  if (before.cursor_column != after.cursor_column || before.cursor_row != after.cursor_row)
    out << "the cursor moved from " << before.cursor_column << "," << before.cursor_row << " to "
        << after.cursor_column << "," << after.cursor_row;
  else if (before.cursor_shape != after.cursor_shape)
    out << "the cursor shape " << std::hex << before.cursor_shape << " became "
        << after.cursor_shape;
  return out.str();
}

struct HelpPlace {
  const char* name;
  bool view_only;
  const char* argument;
  std::vector<int> to_place;  // the keys that lead there
  std::vector<int> after;     // the keys that finish the session once the help is closed
  const char* title;
  const char* shows;  // a text only this place's help has
  std::string file;   // FOO.!01 at the end
  std::set<std::string> names;
  Place keys_of = Place::kGrid;  // whose keys the help lists
};

std::vector<HelpPlace> Places() {
  std::string edited = FooImage();
  PutField(edited, 1, 1, "Zneab");  // typed after the text, then over its first character
  const std::set<std::string> foo = {"FOO.!01"}, foo_and_2 = {"FOO.!01", "FOO.!02"};
  return {
      {"the grid", false, "FOO", {}, {kKeyEsc}, "Keys in the grid", "undo, redo", FooImage(), foo},
      {"the grid of a file shown read-only",
       true,
       "FOO",
       {},
       {kKeyEsc},
       "Keys in the grid of a file shown read-only",
       "nothing is saved",
       FooImage(),
       foo},
      {"a cell with an edit in progress", false, "FOO", Script({{kKeyEnter, 'a', 'b'}, kHome}),
       Script({{'Z'}, kF10, kF10}), "Keys in a cell", "byte 174", edited, foo, Place::kCellEditor},
      // The text of Left and Right is exactly as wide as the text column: it takes one row.
      {"a cell, with a text as wide as the column",
       false,
       "FOO",
       {kKeyEnter},
       Script({kF9, {kKeyEsc}}),
       "Keys in a cell",
       "move in the cell; Home, End: to its start, its end",
       FooImage(),
       foo,
       Place::kCellEditor},
      {"a cell in view mode", true, "FOO", Script({{kKeyEnter, 'a', 'b'}, kHome}),
       Script({{'Z'}, kF10, kF10}), "Keys in a cell", "to try it out", FooImage(), foo,
       Place::kCellEditor},
      {"the name prompt",
       false,
       "",
       Typed("FO"),
       {'O', kKeyEnter, kKeyEsc},
       "Keys at the name prompt",
       "an empty name quits",
       FooImage(),
       foo,
       Place::kNamePrompt},
      {"the name prompt in view mode",
       true,
       "",
       Typed("FO"),
       {'O', kKeyEnter, kKeyEsc},
       "Keys at the name prompt",
       "shows FOO.!01",
       FooImage(),
       foo,
       Place::kNamePrompt},
      {"the link prompt",
       false,
       "FOO",
       {'L', kKeyBackspace},
       {'2', kKeyEnter, kKeyEsc},
       "Keys at the link prompt",
       "Backspace it first",
       FooImage(),
       foo_and_2,
       Place::kLinkPrompt},
      {"the find prompt",
       false,
       "FOO",
       Typed("/WEA"),
       {kKeyEsc, kKeyEsc},
       "Keys at the find prompt",
       "in any case",
       FooImage(),
       foo,
       Place::kFindPrompt},
      {"the link prompt in view mode",
       true,
       "FOO",
       {'L', kKeyBackspace},
       {'1', kKeyEnter, kKeyEsc},
       "Keys at the link prompt",
       "when it can be read",
       FooImage(),
       foo,
       Place::kLinkPrompt},
  };
}

// The help's lines as its keys and what it says of each: the key column of a row, and the text
// beside it with the rows it wraps onto joined by a blank.
std::vector<std::pair<std::string, std::string>> HelpEntries(const ConsoleScreen& shown) {
  constexpr int kKeyColumn = kTableLeftColumn + 2, kTextColumn = kKeyColumn + 16;
  auto trimmed = [](std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  };
  std::vector<std::pair<std::string, std::string>> entries;
  for (int row = kTableTopRow + 1; row < kTableBottomRow; ++row) {
    const std::string key = trimmed(ScreenRowBytes(shown, row, kKeyColumn, kTextColumn - 1));
    const std::string text =
        trimmed(ScreenRowBytes(shown, row, kTextColumn, kTableRightColumn - 1));
    if (!key.empty())
      entries.emplace_back(key, text);
    else if (!text.empty() && !entries.empty())
      entries.back().second += " " + text;
  }
  return entries;
}

// The first key of the place that the help leaves out, or whose text it cuts short; empty when
// it shows them all, whole.
std::string KeyMissingFromHelp(const ConsoleScreen& shown, Place place, bool view_only) {
  const auto entries = HelpEntries(shown);
  for (const PlaceKey& key : WordsOf(place, view_only).keys) {
    const std::pair<std::string, std::string> wanted{std::string(key.key), std::string(key.help)};
    if (std::find(entries.begin(), entries.end(), wanted) == entries.end())
      return Cp437ToUtf8(wanted.first + ": " + wanted.second);
  }
  return "";
}

class HelpTest : public ScratchDirTest {
 protected:
  void TearDown() override {
    ViewOnly = false;
    ScratchDirTest::TearDown();
  }
};

// Each place, opened with F1 and with Ctrl+G, closed by keys that would each do something there.
TEST_F(HelpTest, TheNextKeyClosesItAndTheScreenIsBackAsItWas) {
  const std::vector<int> kOpeningKeys[] = {kF1, {kKeyCtrlG}};
  const std::vector<int> kClosingKeys[] = {
      {'x'}, {kKeyEnter}, {kKeyEsc}, kF10, kF9, {kKeyCtrlA}, {kKeyCtrlB}, kLeft, kF1, {kKeyCtrlG},
  };
  for (const HelpPlace& place : Places()) {
    for (const std::vector<int>& open : kOpeningKeys) {
      for (const std::vector<int>& close : kClosingKeys) {
        SCOPED_TRACE(std::string(place.name) + ", opened with " + std::to_string(open.back()) +
                     ", closed with " + std::to_string(close.back()));
        std::filesystem::remove("FOO.!02");
        WriteFileBytes("FOO.!01", FooImage());
        ViewOnly = place.view_only;
        const std::vector<int> keys = Script({place.to_place, open, close, place.after});
        const RecordedSession session = RecordSession(place.argument, keys);
        ViewOnly = false;
        ASSERT_EQ(session.keys_left, 0);
        EXPECT_EQ(session.ended.status, 0) << session.ended.message;
        const std::size_t opened = place.to_place.size();
        const ConsoleScreen& shown = session.before_key[opened + open.size()];
        const ConsoleScreen& after = session.before_key[opened + open.size() + close.size()];
        const std::string top = Cp437ToUtf8(ScreenRowBytes(shown, kTableTopRow));
        EXPECT_NE(top.find(std::string(" ") + place.title + " "), std::string::npos) << top;
        std::string text;
        for (int row = kTableTopRow; row <= kTableBottomRow; ++row)
          text += ScreenRowBytes(shown, row) + "\n";
        EXPECT_NE(text.find(place.shows), std::string::npos) << Cp437ToUtf8(text);
        EXPECT_EQ(KeyMissingFromHelp(shown, place.keys_of, place.view_only), "");
        EXPECT_EQ(LookOfCursorShape(shown.cursor_shape), CursorLook::kHidden)
            << "the cursor is hidden under the help";
        EXPECT_EQ(ScreenDifference(session.before_key[opened], after), "");
        EXPECT_EQ(ReadFileBytes("FOO.!01"), place.file);
        EXPECT_EQ(DirectoryNames(), place.names);
      }
    }
  }
}

// The help of the grid, as it looks: the box over the table, its colours, its keys on the first
// page and, after Page Down, the marks of the status line and where the text form and the manual
// are. Page Up turns back; any other key closes it, Page Down on the last page and Page Up on the
// first too.
TEST_F(HelpTest, TheGridsHelpCoversTheTableBoxOnTwoPages) {
  WriteFileBytes("FOO.!01", FooImage());
  const ScreenRegion table_box{kTableLeftColumn, kTableTopRow, kTableRightColumn, kTableBottomRow};
  const ScreenFixture first = LoadScreenFixture("help_grid.txt");
  const ScreenFixture second = LoadScreenFixture("help_grid_notes.txt");
  const ScreenFixture* const kClosed = nullptr;
  const struct {
    std::vector<int> keys;                    // after F1; Esc follows
    std::vector<const ScreenFixture*> pages;  // what each key met, the Esc included
  } cases[] = {
      {Script({kPageDown, kPageUp, kPageDown, kLeft}), {&first, &second, &first, &second, kClosed}},
      {Script({kPageDown, kPageDown}), {&first, &second, kClosed}},
      {Script({kPageUp, {'x'}}), {&first, kClosed, kClosed}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.keys));
    const RecordedSession session = RecordSession("FOO", Script({kF1, c.keys, {kKeyEsc}}));
    ASSERT_EQ(session.keys_left, 0);
    // The keys after F1 one by one (an extended key is two codes), each with what it met.
    const std::vector<int> after_f1 = Script({c.keys, {kKeyEsc}});
    std::size_t at = 0;
    for (const ScreenFixture* page : c.pages) {
      SCOPED_TRACE("key " + std::to_string(at) + " after F1");
      Screen = session.before_key[2 + at];
      if (page != kClosed)
        EXPECT_TRUE(ScreenMatches(*page, table_box));
      else
        EXPECT_EQ(ScreenDifference(session.before_key[0], Screen), "");
      at += after_f1[at] == kKeyExtended ? 2 : 1;
    }
  }
}

}  // namespace
