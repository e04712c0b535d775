// Track file names: the BASE.!NN form, link names and extensions, counting a family in a real
// directory, and names that match their file only when letter case is ignored.
#include <sys/stat.h>

#include <filesystem>
#include <set>

#include "console/files.h"
#include "console/keys.h"
#include "tests/harness.h"
#include "track/names.h"

namespace {

// The expected state after one SetTrackFileName call. `base_name` keeps the directory prefix and
// the letter case as given.
struct NameCase {
  std::string given;
  std::string track_file_name;
  std::string base_name;
  std::uint16_t link_number;
};

TEST(TrackFileNameTest, GivenNamesTakeTheBaseAndLinkForm) {
  // Only an extension that starts with .! is kept; others give way to .!01. The first dot after
  // the directory ends the base unless it is the first character, so A.B.!02 loses its number and
  // becomes A.!01. The number comes from at most two characters after the .!, so .!123 gives 12,
  // while -1 wraps to 65535 in 16 bits and AB gives 0. ABCDEFG.!12345 is cut to 12 characters.
  const NameCase cases[] = {
      {"FOO", "FOO.!01", "FOO", 1},
      {"foo.!07", "foo.!07", "foo", 7},
      {"FOO.TXT", "FOO.!01", "FOO", 1},
      {"FOO.", "FOO.!01", "FOO", 1},
      {"FOO.!1", "FOO.!1", "FOO", 1},
      {"FOO.!AB", "FOO.!AB", "FOO", 0},
      {"FOO.!", "FOO.!", "FOO", 0},
      {"ABCDEFGH.!12", "ABCDEFGH.!12", "ABCDEFGH", 12},
      {"ABCDEFGHIJ", "ABCDEFGH.!01", "ABCDEFGH", 1},
      {"ABCDEFGH.TXT", "ABCDEFGH.!01", "ABCDEFGH", 1},
      {"ABCDEFGHIJKLMNOP", "ABCDEFGH.!01", "ABCDEFGH", 1},
      {"A.B.!02", "A.!01", "A", 1},
      {".X", ".X.!01", ".X", 1},
      // A shorter base with its link extension keeps the whole name, so its number survives.
      {"ABCDE.!07", "ABCDE.!07", "ABCDE", 7},
      {"ABCDEFG.!123", "ABCDEFG.!123", "ABCDEFG", 12},
      {"ABCDEFG.!12345", "ABCDEFG.!123", "ABCDEFG", 12},
      {"ABCDEFGHI.!01", "ABCDEFGH.!01", "ABCDEFGH", 1},
      {"FOO.!-1", "FOO.!-1", "FOO", 65535},
      {"FOO.! 3", "FOO.! 3", "FOO", 3},
      {"data/FOO", "data/FOO.!01", "data/FOO", 1},
      {"data/FOO.!03", "data/FOO.!03", "data/FOO", 3},
      // Dots in the directory prefix do not end the base name.
      {"./FOO.!03", "./FOO.!03", "./FOO", 3},
      {"../FOO", "../FOO.!01", "../FOO", 1},
      {"a.b/FOO.TXT", "a.b/FOO.!01", "a.b/FOO", 1},
  };
  for (const NameCase& c : cases) {
    SetTrackFileName(c.given);
    EXPECT_EQ(TextView(TrackFileName), c.track_file_name) << "given " << c.given;
    EXPECT_EQ(TextView(BaseName), c.base_name) << "given " << c.given;
    EXPECT_EQ(LinkNumber, c.link_number) << "given " << c.given;
  }
}

// The first call gives BaseName and LinkNumber known values, as these are globals that would
// otherwise hold whatever an earlier test left.
TEST(TrackFileNameTest, EmptyNameClearsOnlyTheFileName) {
  SetTrackFileName("FOO.!07");
  SetTrackFileName("");
  EXPECT_EQ(TrackFileName.length, 0);
  EXPECT_EQ(TextView(BaseName), "FOO");
  EXPECT_EQ(LinkNumber, 7);
}

TEST(LinkFileNameTest, NumberHasAtLeastTwoDigitsAndTheNameIsCutAt12) {
  const std::pair<std::uint16_t, std::string> long_base[] = {
      {0, "ABCDEFGH.!00"},  {9, "ABCDEFGH.!09"},     {10, "ABCDEFGH.!10"},
      {12, "ABCDEFGH.!12"}, {65535, "ABCDEFGH.!65"},
  };
  // LinkFileName builds on the global BaseName. With 8 characters and .! there is room for only
  // two digits within 12, so 65535 shows as 65. The 4 characters of BASE leave room for all five.
  SetText(BaseName, "ABCDEFGH");
  for (const auto& [n, name] : long_base) EXPECT_EQ(TextView(LinkFileName(n)), name) << "n " << n;

  SetText(BaseName, "BASE");
  EXPECT_EQ(TextView(LinkFileName(3)), "BASE.!03");
  EXPECT_EQ(TextView(LinkFileName(123)), "BASE.!123");
  EXPECT_EQ(TextView(LinkFileName(65535)), "BASE.!65535");
}

TEST(LinkExtensionTest, AtMostFourCharactersFromTheFirstDot) {
  // A name without a dot is taken from its start instead, so ABCDEFGH gives ABCD. In A.B.!02 the
  // first dot counts, not the one before the link number.
  const std::pair<std::string, std::string> cases[] = {
      {"BASE.!07", ".!07"}, {"BASE.!123", ".!12"}, {"FOO.!1", ".!1"}, {"A.B.!02", ".B.!"},
      {"BASE", "BASE"},     {"ABCDEFGH", "ABCD"},  {"FOO.", "."},     {"", ""},
  };
  for (const auto& [name, extension] : cases)
    EXPECT_EQ(TextView(LinkExtension(name)), extension) << "name " << name;
}

// A family directory with dated entries; today is 2030-06-15.
class CountLinksTest : public ScratchDirTest {
 protected:
  // The files are made by relative name, so the base class's SetUp has to run before them.
  void SetUp() override {
    ScratchDirTest::SetUp();
    MemoryConsoleSetup setup;
    // A fixed date makes the result known for links that have no file, which get today's date.
    setup.date = kToday;
    StartMemoryConsole(setup);
    Make("FOO.!01", 1994, 11, 30);
    Make("FOO.!02", 2001, 1, 1);
    Make("FOO.TXT", 2002, 2, 2);
    Make("FOOD.!01", 2003, 3, 3);  // a longer base, not of the family
    // This name and the next contain wildcard characters themselves. If F* were expanded as a
    // pattern, it would also match the FOO and FOOD files.
    Make("F*.!01", 2004, 4, 4);
    Make("F?X.!01", 2005, 5, 5);
    std::filesystem::create_directory("data");
    Make("data/FOO.!03", 2006, 6, 6);
    Make("data/FOO.!04", 2007, 7, 7);
  }

  // The date is set after the write, since writing the file would give it a new one.
  static void Make(const std::string& name, int year, int month, int day) {
    WriteFileBytes(name, NewTrackImage());
    SetFileDate(name, year, month, day);
  }

  static constexpr Date kToday{2030, 6, 15};
};

struct CountCase {
  std::string given;
  std::uint16_t count;
  Date date;
};

TEST_F(CountLinksTest, CountsTheFamilyAndDatesTheOwnLink) {
  // The count never falls below 1, even with no file at all, as for BAR. FOO.TXT counts as part of
  // the family, but when given as a name it becomes FOO.!01 and so gets the date of 1994, not
  // 2002. data/FOO stands for data/FOO.!01, which does not exist: two links are counted and the
  // date is today's.
  const CountCase cases[] = {
      {"FOO", 3, {1994, 11, 30}},
      {"foo", 3, {1994, 11, 30}},
      {"FOO.!02", 3, {2001, 1, 1}},
      {"FOO.TXT", 3, {1994, 11, 30}},
      {"FOO.!05", 3, kToday},
      {"BAR", 1, kToday},
      {"FO", 1, kToday},
      {"F*", 1, {2004, 4, 4}},  // wildcards match only themselves
      {"F?O", 1, kToday},
      {"data/FOO.!03", 2, {2006, 6, 6}},
      {"data/FOO", 2, kToday},
      {"no/FOO", 1, kToday},
  };
  for (const CountCase& c : cases) {
    // Sets a date that no case expects, so one left over from the case before cannot pass as a
    // result.
    FileDate = Date{1, 1, 1};
    SetTrackFileName(c.given);
    const std::uint16_t count = CountLinks();
    EXPECT_EQ(count, c.count) << "given " << c.given;
    EXPECT_EQ(FileDate.year, c.date.year) << "given " << c.given;
    EXPECT_EQ(FileDate.month, c.date.month) << "given " << c.given;
    EXPECT_EQ(FileDate.day, c.date.day) << "given " << c.given;
  }
}

TEST_F(CountLinksTest, EntriesOfEveryKindCount) {
  SetTrackFileName("FOO");
  ASSERT_EQ(CountLinks(), 3);
  ASSERT_EQ(mkdir("FOO.DIR", 0777), 0);
  EXPECT_EQ(CountLinks(), 4);
  WriteFileBytes("FOO", "");  // the base name alone
  EXPECT_EQ(CountLinks(), 5);
  // The link points to nothing, so it is counted only if the entry itself is looked at and not its
  // target. Its lowercase name also has to match FOO.
  ASSERT_EQ(symlink("nowhere", "foo.lnk"), 0);
  EXPECT_EQ(CountLinks(), 6);
}

TEST_F(CountLinksTest, ANewLinkIsCountedOnlyAfterItIsCreated) {
  const ProgramEnded ended = RunSession("FOO.!05", {kKeyEsc}, MemoryConsoleSetup{.date = kToday});
  EXPECT_EQ(ended.status, 0);
  EXPECT_TRUE(FileExists("FOO.!05"));
  // The count stays at the three files that were there before the session; counting after FOO.!05
  // was created would give 4.
  EXPECT_EQ(LinkCount, 3);
  EXPECT_EQ(FileDate.year, kToday.year);
  EXPECT_EQ(FileDate.day, kToday.day);
}

// Which entry an operation uses when the name is not there as given.
struct CaseResolutionCase {
  std::vector<std::string> entries;
  std::string name;
  std::string opened;  // "" when the open finds nothing
};

class LetterCaseTest : public ScratchDirTest {};

TEST_F(LetterCaseTest, OtherCaseIsUsedOnlyWithoutAnExactMatch) {
  // In the case with three spellings none matches fOO exactly, and the expected FOO.!01 is the
  // first of them in byte order, although it is created last.
  const CaseResolutionCase cases[] = {
      {{"FOO.!01"}, "foo.!01", "FOO.!01"},
      {{"FOO.!01"}, "Foo.!01", "FOO.!01"},
      {{"FOO.!01", "foo.!01"}, "foo.!01", "foo.!01"},
      {{"foo.!01", "Foo.!01", "FOO.!01"}, "fOO.!01", "FOO.!01"},
      {{"data/FOO.!01"}, "data/foo.!01", "data/FOO.!01"},
      {{"FOO.!01"}, "foo.!02", ""},
      {{"\xc9T\xc9.!01"}, "\xe9t\xe9.!01", ""},  // only ASCII letters have another case
  };
  for (const CaseResolutionCase& c : cases) {
    // Made anew for each case, because the cleanup at the end of the loop removes it too.
    std::filesystem::create_directory("data");
    // Each file contains its own name, so the bytes read back tell which entry was opened.
    for (const std::string& entry : c.entries) WriteFileBytes(entry, entry);
    FileHandle file;
    const int code = OpenExistingFile(c.name, file);
    if (c.opened.empty()) {
      EXPECT_EQ(code, kFileNotFound) << "name " << c.name;
    } else {
      ASSERT_EQ(code, kFileOk) << "name " << c.name;
      std::string contents(c.opened.size(), '\0');
      EXPECT_EQ(ReadFileStart(file, contents.data(), contents.size()), kFileOk);
      EXPECT_EQ(CloseFile(file), kFileOk);
      EXPECT_EQ(contents, c.opened) << "name " << c.name;
    }
    // Empties the directory, because a file left from one case could be an exact or other-case
    // match in the next.
    for (const auto& entry : std::filesystem::directory_iterator("."))
      std::filesystem::remove_all(entry.path());
  }
}

// Returns a set so that comparisons don't depend on the order in which the directory lists its
// entries.
std::set<std::string> EntriesOfCurrentDirectory() {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator("."))
    names.insert(entry.path().filename().string());
  return names;
}

TEST_F(LetterCaseTest, LowercaseNameOpensAndSavesTheCapitalFile) {
  std::string image = NewTrackImage();
  // A second filled cell shows that saving keeps what the session did not touch.
  PutField(image, 2, 1, "HELLO");
  WriteFileBytes("FOO.!01", image);
  SetFileDate("FOO.!01", 1994, 11, 30);

  // Type X into cell (1,1), accept, save, quit.
  const ProgramEnded ended =
      RunSession("foo", Script({{kKeyEnter, 'X'}, Ext(kScanF10), {'S', kKeyEsc}}));
  EXPECT_EQ(ended.status, 0);

  PutField(image, 1, 1, "X");
  EXPECT_EQ(ReadFileBytes("FOO.!01"), image);
  // A single entry means the save went into the capital file and no foo.!01 was made beside it,
  // while BaseName still holds the name as typed.
  EXPECT_EQ(EntriesOfCurrentDirectory(), std::set<std::string>{"FOO.!01"});
  EXPECT_EQ(TextView(BaseName), "foo");
  EXPECT_EQ(LinkCount, 1);
  // This is still the file's date from before the session, although the save has just rewritten
  // the file.
  EXPECT_EQ(FileDate.year, 1994);
  EXPECT_EQ(FileDate.month, 11);
  EXPECT_EQ(FileDate.day, 30);
}

TEST_F(LetterCaseTest, NameFoundInNoCaseIsCreatedAsTyped) {
  WriteFileBytes("FOO.!02", NewTrackImage());
  WriteFileBytes("FOO.!03", NewTrackImage());
  const ProgramEnded ended = RunSession("foo", {kKeyEsc});
  EXPECT_EQ(ended.status, 0);
  // The parentheses around the set are needed: the macro would take the commas between the braces
  // as separators of its own arguments.
  EXPECT_EQ(EntriesOfCurrentDirectory(), (std::set<std::string>{"FOO.!02", "FOO.!03", "foo.!01"}));
  // FOO.!02 and FOO.!03 count for foo in spite of their case; the new foo.!01 does not, having
  // been created after the count.
  EXPECT_EQ(LinkCount, 2);
}

}  // namespace
