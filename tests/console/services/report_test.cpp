// The lines printed on standard error: names from outside never reach the terminal raw.
#include "console/services/report.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct VisibleCase {
  std::string name;
  std::string shown;
};

TEST(ReportTest, NamesShowControlBytesVisibly) {
  const VisibleCase cases[] = {
      {"DEMO.!01", "DEMO.!01"},
      {"dir/sub dir/A B.!02", "dir/sub dir/A B.!02"},
      {"back\\slash", "back\\slash"},
      {"\x1b]2;owned\x07.!01", "\\e]2;owned\\x07.!01"},
      {std::string("a\0b", 3), "a\\x00b"},
      {"tab\there\nline\r", "tab\\x09here\\x0Aline\\x0D"},
      {"del\x7f", "del\\x7F"},
      {"caf\xc3\xa9", "caf\xc3\xa9"},    // é stays a character
      {"\xe2\x96\x91", "\xe2\x96\x91"},  // ░
      {"csi\xc2\x9b"
       "1m",
       "csi\\xC2\\x9B1m"},                        // U+009B, the C1 CSI
      {"latin\xe9", "latin\\xE9"},                // not UTF-8
      {"over\xc0\xaf", "over\\xC0\\xAF"},         // overlong "/"
      {"cut\xe2\x96", "cut\\xE2\\x96"},           // a character cut short
      {"sur\xed\xa0\x80", "sur\\xED\\xA0\\x80"},  // a surrogate
  };
  for (const VisibleCase& c : cases) {
    ReportText text;
    AppendVisible(text, c.name);
    EXPECT_EQ(std::string(TextView(text)), c.shown) << "name: " << c.name;
  }
}

TEST(ReportTest, FatalLineHasThreeDigitsAndAVisiblePlace) {
  EXPECT_EQ(TextView(FatalErrorLine(2, "open FOO.!01")), "Runtime error 002 at open FOO.!01.");
  EXPECT_EQ(TextView(FatalErrorLine(101, "write A")), "Runtime error 101 at write A.");
  EXPECT_EQ(TextView(FatalErrorLine(5, "open \x1b[2J")), "Runtime error 005 at open \\e[2J.");
}

TEST(ReportTest, LongTextsKeepTheirStartAndNotesThatDoNotFitAreDropped) {
  ReportText text;
  AppendText(text, std::string(ReportText::kCapacity + 10, 'x'));
  EXPECT_EQ(text.length, ReportText::kCapacity);

  ClearExitNotes();
  ReportText note;
  AppendText(note, "first");
  AddExitNote(note);
  AddExitNote(text);
  AddExitNote(text);  // the notes buffer has no room for a second long line
  AppendText(note, " again");
  AddExitNote(note);
  const std::string notes(ExitNotes());
  EXPECT_EQ(notes.substr(0, 6), "first\n");
  EXPECT_EQ(notes.substr(notes.size() - 12), "first again\n");
  EXPECT_EQ(notes.size(), 6 + ReportText::kCapacity + 1 + 12);
  ClearExitNotes();
  EXPECT_TRUE(ExitNotes().empty());
}

}  // namespace
