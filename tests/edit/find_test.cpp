// The find in the grid (/ or Ctrl+F, then F3), through whole-program runs over a family in a
// real directory: the order of the search through the cells and the links, letter case, what the
// cells show, the rule that unsaved edits keep the find in its link, unreadable links, and what
// the status line says. And the listing of a family's links that the find goes through.
#include "edit/find.h"

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "console/keys.h"
#include "console/memory/memory.h"
#include "console/services/command_line.h"
#include "edit/grid.h"
#include "screen/layout.h"
#include "tests/support/editing.h"
#include "tests/support/harness.h"
#include "tests/support/keys.h"
#include "track/names.h"

namespace {

std::string Image(std::initializer_list<std::pair<int, std::pair<int, std::string>>> fields) {
  std::string image = NewTrackImage();
  for (const auto& [entry, field] : fields) PutField(image, entry, field.first, field.second);
  return image;
}

// Link 1: "rain" in two cells, a carriage return, "weather" in entry 3's Reply String; link 2:
// "Weather" in entry 5; link 3 is too short to read; link 5: "WEATHER" in entry 1 and an MH of
// 42; link 40 comes after them in number order though its name sorts before.
void WriteFamily() {
  std::string one = Image({{1, {1, "rain"}}, {2, {2, "more rain\rand sun"}}, {3, {2, "weather"}}});
  PutMH(one, 4, 77);
  WriteFileBytes("FOO.!01", one);
  WriteFileBytes("FOO.!02", Image({{5, {1, "Weather"}}}));
  WriteFileBytes("FOO.!03", "too short");
  std::string five = Image({{1, {1, "WEATHER"}}});
  PutMH(five, 9, 42);
  WriteFileBytes("FOO.!05", five);
  WriteFileBytes("FOO.!40", Image({{16, {2, "rain at last"}}}));
  WriteFileBytes("FOO.TXT", "not a link");
}

// The status line's words after the version and the mark.
std::string StatusWords(const ConsoleScreen& screen) {
  const std::string line = ScreenRowBytes(screen, kStatusRow, kModifiedMarkColumn + 2, 78);
  return line.substr(0, line.find_last_not_of(' ') + 1);
}

std::string LinkShown(const ConsoleScreen& screen) {
  const std::string digits = ScreenRowBytes(screen, kFileNameRow, kLinkValueColumn, 72);
  return digits.substr(0, digits.find(' '));
}

// Where one find left the program: the link, the highlighted cell, the status line, the bells.
struct Stop {
  std::string link;
  GridCell cell;
  std::string words;
  int bells;
};

std::ostream& operator<<(std::ostream& out, const Stop& stop) {
  return out << "link " << stop.link << ", " << stop.cell << ", \"" << Cp437ToUtf8(stop.words)
             << "\", " << stop.bells << " bells";
}

bool operator==(const Stop& a, const Stop& b) {
  return a.link == b.link && a.cell == b.cell && a.words == b.words && a.bells == b.bells;
}

class FindTest : public ScratchDirTest {
 protected:
  void SetUp() override {
    ScratchDirTest::SetUp();
    WriteFamily();
    RememberFindText("");
  }
  void TearDown() override {
    ViewOnly = false;
    ScratchDirTest::TearDown();
  }

  // Runs the keys, each step followed by a key that only reads the screen (Home does nothing
  // in the grid), then Esc; returns where each step stopped.
  std::vector<Stop> Run(const std::string& argument, const std::vector<std::vector<int>>& steps) {
    std::vector<int> keys;
    std::vector<std::size_t> after;
    for (const std::vector<int>& step : steps) {
      keys.insert(keys.end(), step.begin(), step.end());
      after.push_back(keys.size());
      keys.push_back(kKeyExtended);
      keys.push_back(kScanHome);
    }
    keys.push_back(kKeyEsc);
    const RecordedSession session = RecordSession(argument, keys);
    EXPECT_EQ(session.keys_left, 0);
    std::vector<Stop> stops;
    for (const std::size_t at : after) {
      const ConsoleScreen& screen = session.before_key.at(at);
      stops.push_back(
          {LinkShown(screen), HighlightedCell(screen), StatusWords(screen), screen.bells});
    }
    return stops;
  }
};

std::vector<int> Find(const std::string& text) {
  return Script({{'/'}, Typed(text), {kKeyEnter}});
}

const std::string kSkipped = "; FOO.!03 skipped (short read)";

TEST_F(FindTest, TheSearchGoesOnThroughTheLinkThenTheFamilyInNumberOrderAndRound) {
  EXPECT_EQ(Run("FOO", {Find("RAIN"), kF3, kF3, kF3, kF3}),
            (std::vector<Stop>{
                {"1", {2, 2}, kGridWords, 0},  // after the highlighted cell, in any case
                // Links 2 and 5 hold no rain, link 3 cannot be read; 40 comes after 5.
                {"40", {2, 16}, "Found in FOO.!40" + kSkipped, 0},
                {"1", {1, 1}, "Found in FOO.!01", 0},  // round to link 1, from its start
                {"1", {2, 2}, kGridWords, 0},
                {"40", {2, 16}, "Found in FOO.!40" + kSkipped, 0},
            }));
}

TEST_F(FindTest, EachRuleOfOneFind) {
  const struct {
    const char* name;
    std::string argument;
    std::vector<int> keys;
    Stop stop;
  } cases[] = {
      {"Ctrl+F opens the prompt as / does",
       "FOO",
       Script({{kKeyCtrlF}, Typed("sun"), {13}}),
       {"1", {2, 2}, kGridWords, 0}},
      {"an MH as its digits", "FOO", Find("77"), {"1", {3, 4}, kGridWords, 0}},
      {"an MH in another link", "FOO", Find("42"), {"5", {3, 9}, "Found in FOO.!05" + kSkipped, 0}},
      {"a match in the highlighted cell alone comes round to it",
       "FOO.!40",
       Script({Find("at last"), kF3}),
       {"40", {2, 16}, "Only this cell holds at last" + kSkipped, 0}},
      {"nothing anywhere: the bell, the highlight stays",
       "FOO",
       Script({kDown, Find("snow")}),
       {"1", {1, 2}, "Not found: snow" + kSkipped, 1}},
      {"Esc finds nothing",
       "FOO",
       Script({{'/'}, Typed("rain"), {kKeyEsc}}),
       {"1", {1, 1}, kGridWords, 0}},
      {"F3 before any find opens the prompt",
       "FOO",
       Script({kF3, Typed("sun"), {13}}),
       {"1", {2, 2}, kGridWords, 0}},
      {"Enter on an empty prompt finds the last text again",
       "FOO",
       Script({Find("rain"), Find("")}),
       {"40", {2, 16}, "Found in FOO.!40" + kSkipped, 0}},
      {"Enter on an empty prompt before any find does nothing",
       "FOO",
       Find(""),
       {"1", {1, 1}, kGridWords, 0}},
      // The notice holds 63 characters after the version: the text gives way.
      {"a long text is cut to fit the status line",
       "FOO",
       Find("no cell of this family holds this text"),
       {"1", {1, 1}, "Not found: no cell of this fam..." + kSkipped, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RememberFindText("");
    EXPECT_EQ(Run(c.argument, {c.keys}), std::vector<Stop>{c.stop});
  }
}

// A link found is loaded as a link switch loads it: the header names it and counts the family,
// the history starts afresh, and nothing is written.
TEST_F(FindTest, ALinkFoundIsLoadedAsTheLinkSwitchLoadsIt) {
  const std::string before = ReadFileBytes("FOO.!02");
  const RecordedSession session =
      RecordSession("FOO", Script({Find("Weather"), Find("Weather"), {'U', kKeyEsc}}));
  ASSERT_EQ(session.keys_left, 0);
  EXPECT_EQ(TextView(CurrentFile.track_file_name), "FOO.!02");
  EXPECT_EQ(CurrentFile.link_number, 2);
  EXPECT_EQ(CurrentFile.link_count, 6);
  EXPECT_EQ(Screen.bells, 1) << "U has nothing to undo in the link just loaded";
  EXPECT_EQ(ReadFileBytes("FOO.!02"), before);
}

// Unsaved edits are never dropped: the find stays in its link, round to the highlight, and when
// the link holds no match says how to let it search the family. Once saved, it goes on.
TEST_F(FindTest, WithUnsavedEditsTheFindStaysInItsLink) {
  const std::vector<int> edit = Script({{kKeyEnter, '!'}, kF10});  // "rain!" in entry 1
  EXPECT_EQ(
      Run("FOO", {edit, Find("rain"), kF3, Find("weather"), kF3, Find("Weather"), {'S'}, kF3}),
      (std::vector<Stop>{
          {"1", {1, 1}, kGridWords, 0},
          {"1", {2, 2}, kGridWords, 0},
          {"1", {1, 1}, kGridWords, 0},  // round within the link
          {"1", {2, 3}, kGridWords, 0},
          {"1", {2, 3}, "Only this cell holds weather", 0},
          {"1", {2, 3}, "Only this cell holds Weather", 0},
          {"1", {2, 3}, "Saved FOO.!01", 0},
          {"2", {1, 5}, "Found in FOO.!02", 0},
      }));
  EXPECT_EQ(
      Run("FOO", {edit, Find("snow")}),
      (std::vector<Stop>{{"1", {1, 1}, kGridWords, 0},
                         {"1", {1, 1}, "Not in this link: save (S) to search the family", 1}}));
}

// View mode finds too, reading each link only; a try in a cell keeps it in its link as an edit
// would.
TEST_F(FindTest, ViewModeFindsAndTriesKeepTheFindInItsLink) {
  chmod("FOO.!02", 0444);
  ViewOnly = true;
  EXPECT_EQ(
      Run("FOO", {Find("Weather"), kF3}),
      (std::vector<Stop>{{"1", {2, 3}, kViewGridWords, 0}, {"2", {1, 5}, "Found in FOO.!02", 0}}));
  EXPECT_EQ(Run("FOO", {Script({{kKeyEnter, '!'}, Ext(kScanF10)}), Find("snow")}),
            (std::vector<Stop>{
                {"1", {1, 1}, kViewGridWords, 0},
                {"1", {1, 1}, "Not in this link: undo the tries (U) to search the family", 1}}));
}

// A name with a directory part searches its own directory's family.
TEST_F(FindTest, TheFamilyIsTheOneInTheDirectoryOfTheName) {
  std::filesystem::create_directory("sub");
  std::filesystem::rename("FOO.!02", "sub/FOO.!02");
  WriteFileBytes("sub/FOO.!01", Image({{2, {2, "weather"}}}));
  EXPECT_EQ(Run("sub/FOO", {Find("Weather"), kF3, kF3}),
            (std::vector<Stop>{{"1", {2, 2}, kGridWords, 0},
                               {"2", {1, 5}, "Found in FOO.!02", 0},
                               {"1", {2, 2}, "Found in FOO.!01", 0}}));
  EXPECT_EQ(TextView(CurrentFile.directory), "sub/");
}

// A link that may not be written is skipped by the find outside view mode, since loading it
// would end the program; so is one that is no plain file.
TEST_F(FindTest, LinksThatCouldNotBeLoadedAreSkippedWithAWord) {
  chmod("FOO.!02", 0444);
  std::filesystem::remove("FOO.!03");
  std::filesystem::create_directory("FOO.!03");
  EXPECT_EQ(Run("FOO", {Find("Weather"), kF3}),
            (std::vector<Stop>{
                {"1", {2, 3}, kGridWords, 0},
                {"5", {1, 1}, "Found in FOO.!05; 2 links skipped, FOO.!02: access denied", 0}}));
}

// What a cell holds for the find is what it shows, in either letter case: a carriage return as
// the mark, an MH as its digits or its overflow mark; the bytes after a field's zero are not
// shown, and so not found.
TEST(FindNextCellTest, ACellHoldsWhatItShowsInAnyCase) {
  std::string image = Image({{2, {1, std::string("Caf\x82\0hidden", 11)}}, {3, {2, "one\rtwo"}}});
  PutMH(image, 4, 7);
  PutMH(image, 5, 200);
  PutMH(image, 6, 0);
  const struct {
    std::string text;
    FindOutcome outcome;
    GridCell cell;
  } cases[] = {
      {"CAF\x90", FindOutcome::kInThisLink, {1, 2}},  // É is é in upper case
      {"hidden", FindOutcome::kNotInThisLink, {0, 0}},
      {"e\xAEt", FindOutcome::kInThisLink, {2, 3}},
      {"\r", FindOutcome::kNotInThisLink, {0, 0}},
      {"7", FindOutcome::kInThisLink, {3, 4}},
      {"##", FindOutcome::kInThisLink, {3, 5}},
      {"1", FindOutcome::kInThisLink, {3, 7}},  // after the highlight, entry 6's MH
      {"0", FindOutcome::kOnlyHere, {3, 6}},    // round from the highlight to itself
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Cp437ToUtf8(c.text));
    SetTableBytes(image);
    const FindResult found = FindNextCell(c.text, 3, 6, true);
    EXPECT_EQ(found.outcome, c.outcome);
    EXPECT_EQ((GridCell{found.column, found.row}), c.cell);
  }
}

// The links a search goes through: one read of the directory, the family's BASE.!digits names
// but the open one, from the number after the current link round to it.
class OtherLinksTest : public ScratchDirTest {};

std::vector<std::string> Listed(const std::string& current) {
  SetTrackFileName(current);
  static OtherLinks list;
  ListOtherLinks(current, list);
  std::vector<std::string> names;
  for (int i = 0; i < list.count; ++i) names.emplace_back(TextView(list.links[i].name));
  if (list.left_out > 0) names.push_back("+" + std::to_string(list.left_out));
  return names;
}

TEST_F(OtherLinksTest, TheFamilysLinksFromTheNextNumberRoundToTheCurrentOne) {
  for (const char* name :
       {"FOO.!01", "FOO.!02", "FOO.!1", "foo.!07", "FOO.!40", "FOO.!AB", "FOO.TXT", "FOO", "FOO.!",
        "FOO.!1x", "FOOD.!03", "FOO.!000000000003", "BAR.!02"})
    WriteFileBytes(name, "");
  std::filesystem::create_directory("FOO.!09");
  EXPECT_EQ(Listed("FOO.!02"),
            (std::vector<std::string>{"foo.!07", "FOO.!09", "FOO.!40", "FOO.!01", "FOO.!1"}));
  EXPECT_EQ(Listed("FOO.!40"),
            (std::vector<std::string>{"FOO.!01", "FOO.!1", "FOO.!02", "foo.!07", "FOO.!09"}));
  // A name of the family that is not a link (FOO.!AB, link 0) starts after 0.
  EXPECT_EQ(Listed("FOO.!AB"), (std::vector<std::string>{"FOO.!01", "FOO.!1", "FOO.!02", "foo.!07",
                                                         "FOO.!09", "FOO.!40"}));
}

TEST_F(OtherLinksTest, AVeryLargeFamilyKeepsTheLinksThatComeFirst) {
  for (int n = 0; n <= kMostListedLinks + 4; ++n) WriteFileBytes("L.!" + std::to_string(n), "");
  // Links 0 to 1004 but 10, the open one: 11 to 1004 first, then 0 to 5; 6 to 9 are left out.
  const std::vector<std::string> listed = Listed("L.!10");
  ASSERT_EQ(listed.size(), static_cast<std::size_t>(kMostListedLinks) + 1);
  EXPECT_EQ(listed[0], "L.!11");
  EXPECT_EQ(listed[993], "L.!1004");
  EXPECT_EQ(listed[994], "L.!0");
  EXPECT_EQ(listed[kMostListedLinks - 1], "L.!5");
  EXPECT_EQ(listed.back(), "+4");
}

}  // namespace
