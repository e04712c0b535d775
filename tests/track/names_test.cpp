// Track file names: the BASE.!NN form, names as paths, link names and extensions, counting a
// family in a real directory, and names that match their file only when letter case is ignored.
#include "track/names.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <set>

#include "console/keys.h"
#include "console/services/directory.h"
#include "console/services/file_errors.h"
#include "console/services/files.h"
#include "console/services/report.h"
#include "tests/support/file_date.h"
#include "tests/support/harness.h"
#include "tests/support/keys.h"

namespace {

// A given name and the parts SetTrackFileName takes from it.
struct PathCase {
  std::string given;
  std::string directory;
  std::string track_file_name;
  std::string base_name;
  std::uint16_t link_number;
};

void ExpectNameTakenApart(const PathCase& c) {
  EXPECT_TRUE(SetTrackFileName(c.given)) << "given " << c.given;
  EXPECT_EQ(TextView(CurrentFile.directory), c.directory) << "given " << c.given;
  EXPECT_EQ(TextView(CurrentFile.track_file_name), c.track_file_name) << "given " << c.given;
  EXPECT_EQ(TextView(CurrentFile.base_name), c.base_name) << "given " << c.given;
  EXPECT_EQ(CurrentFile.link_number, c.link_number) << "given " << c.given;
  EXPECT_EQ(TextView(TrackFilePath()), c.directory + c.track_file_name) << "given " << c.given;
}

struct NameCase {
  std::string given;
  std::string track_file_name;
  std::string base_name;
  std::uint16_t link_number;
};

TEST(TrackFileNameTest, GivenNamesTakeTheBaseAndLinkForm) {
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
  };
  for (const NameCase& c : cases)
    ExpectNameTakenApart(PathCase{c.given, "", c.track_file_name, c.base_name, c.link_number});
}

// A name is a path: the directory part stays as given, and the cut to 12 characters and the
// BASE.!NN form apply to the last component alone.
TEST(TrackFileNameTest, TheDirectoryPartIsKeptAndTheNameRulesApplyToTheLastComponent) {
  const PathCase cases[] = {
      {"data/tracks/DEMO.!01", "data/tracks/", "DEMO.!01", "DEMO", 1},
      {"data/FOO", "data/", "FOO.!01", "FOO", 1},
      {"/dev/zero", "/dev/", "zero.!01", "zero", 1},
      {"/FOO.!03", "/", "FOO.!03", "FOO", 3},
      // Dots in the directory part do not end the base name.
      {"./FOO.!03", "./", "FOO.!03", "FOO", 3},
      {"../FOO", "../", "FOO.!01", "FOO", 1},
      {"a.b/FOO.TXT", "a.b/", "FOO.!01", "FOO", 1},
      {"a.b/.X", "a.b/", ".X.!01", ".X", 1},
      {"long/directory/ABCDEFGHIJKLMNOP", "long/directory/", "ABCDEFGH.!01", "ABCDEFGH", 1},
      {"long/directory/ABCDEFG.!12345", "long/directory/", "ABCDEFG.!123", "ABCDEFG", 12},
      {"d//FOO", "d//", "FOO.!01", "FOO", 1},
      {"data/", "data/", ".!01", "", 1},
      {std::string(243 - 4, 'd') + "/../FOO.!02", std::string(243 - 4, 'd') + "/../", "FOO.!02",
       "FOO", 2},
  };
  for (const PathCase& c : cases) ExpectNameTakenApart(c);
}

TEST(TrackFileNameTest, ADirectoryPartTooLongToHoldIsRefusedAndChangesNothing) {
  ASSERT_TRUE(SetTrackFileName("keep/FOO.!07"));
  for (const std::string& given :
       {std::string(243, 'd') + "/FOO", std::string(300, 'd') + "/x/FOO.!01",
        std::string(1000, '/') + "FOO"}) {
    EXPECT_FALSE(SetTrackFileName(given)) << given.size() << " bytes";
    EXPECT_EQ(TextView(CurrentFile.directory), "keep/");
    EXPECT_EQ(TextView(CurrentFile.track_file_name), "FOO.!07");
    EXPECT_EQ(CurrentFile.link_number, 7);
  }
  // A long last component is only cut, as any name is.
  EXPECT_TRUE(SetTrackFileName(std::string(1000, 'F')));
  EXPECT_EQ(TextView(CurrentFile.track_file_name), "FFFFFFFF.!01");
}

TEST(TrackFileNameTest, EmptyNameClearsOnlyTheFileName) {
  SetTrackFileName("FOO.!07");
  SetTrackFileName("");
  EXPECT_EQ(CurrentFile.track_file_name.length, 0);
  EXPECT_EQ(TextView(CurrentFile.base_name), "FOO");
  EXPECT_EQ(CurrentFile.link_number, 7);
}

TEST(LinkFileNameTest, NumberHasAtLeastTwoDigitsAndTheNameIsCutAt12) {
  const std::pair<std::uint16_t, std::string> long_base[] = {
      {0, "ABCDEFGH.!00"},  {9, "ABCDEFGH.!09"},     {10, "ABCDEFGH.!10"},
      {12, "ABCDEFGH.!12"}, {65535, "ABCDEFGH.!65"},
  };
  SetText(CurrentFile.base_name, "ABCDEFGH");
  for (const auto& [n, name] : long_base) EXPECT_EQ(TextView(LinkFileName(n)), name) << "n " << n;

  SetText(CurrentFile.base_name, "BASE");
  EXPECT_EQ(TextView(LinkFileName(3)), "BASE.!03");
  EXPECT_EQ(TextView(LinkFileName(123)), "BASE.!123");
  EXPECT_EQ(TextView(LinkFileName(65535)), "BASE.!65535");
}

TEST(LinkExtensionTest, AtMostFourCharactersFromTheFirstDot) {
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
  void SetUp() override {
    ScratchDirTest::SetUp();
    MemoryConsoleSetup setup;
    setup.date = kToday;
    StartMemoryConsole(setup);
    Make("FOO.!01", 1994, 11, 30);
    Make("FOO.!02", 2001, 1, 1);
    Make("FOO.TXT", 2002, 2, 2);
    Make("FOOD.!01", 2003, 3, 3);  // a longer base, not of the family
    Make("F*.!01", 2004, 4, 4);
    Make("F?X.!01", 2005, 5, 5);
    std::filesystem::create_directory("data");
    Make("data/FOO.!03", 2006, 6, 6);
    Make("data/FOO.!04", 2007, 7, 7);
  }

  static void Make(const std::string& name, int year, int month, int day) {
    WriteFileBytes(name, NewTrackImage());
    ASSERT_TRUE(SetFileDate(name, year, month, day)) << name;
  }

  static constexpr Date kToday{2030, 6, 15};
};

struct CountCase {
  std::string given;
  std::uint16_t count;
  Date date;
};

TEST_F(CountLinksTest, CountsTheFamilyAndDatesTheOwnLink) {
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
      {"./data/../data/FOO.!04", 2, {2007, 7, 7}},
      {"data/F*", 1, kToday},
      {"no/FOO", 1, kToday},
  };
  for (const CountCase& c : cases) {
    CurrentFile.file_date = Date{1, 1, 1};
    SetTrackFileName(c.given);
    const std::uint16_t count = CountLinks();
    EXPECT_EQ(count, c.count) << "given " << c.given;
    EXPECT_EQ(CurrentFile.file_date.year, c.date.year) << "given " << c.given;
    EXPECT_EQ(CurrentFile.file_date.month, c.date.month) << "given " << c.given;
    EXPECT_EQ(CurrentFile.file_date.day, c.date.day) << "given " << c.given;
  }
}

TEST_F(CountLinksTest, EntriesOfEveryKindCount) {
  SetTrackFileName("FOO");
  ASSERT_EQ(CountLinks(), 3);
  ASSERT_EQ(mkdir("FOO.DIR", 0777), 0);
  EXPECT_EQ(CountLinks(), 4);
  WriteFileBytes("FOO", "");  // the base name alone
  EXPECT_EQ(CountLinks(), 5);
  ASSERT_EQ(symlink("nowhere", "foo.lnk"), 0);
  EXPECT_EQ(CountLinks(), 6);
}

TEST_F(CountLinksTest, ANewLinkIsCountedOnlyAfterItIsCreated) {
  const ProgramEnded ended = RunSession("FOO.!05", {kKeyEsc}, MemoryConsoleSetup{.date = kToday});
  EXPECT_EQ(ended.status, 0);
  EXPECT_TRUE(FileExists("FOO.!05"));
  EXPECT_EQ(CurrentFile.link_count, 3);
  EXPECT_EQ(CurrentFile.file_date.year, kToday.year);
  EXPECT_EQ(CurrentFile.file_date.day, kToday.day);
}

// Every kind of entry a directory can hold, and whether it belongs to the family FOO: an entry
// does when its name, up to its first dot, is FOO in any letter case.
enum class EntryKind { kFile, kDirectory, kLinkToFooTxt, kDanglingLink };

struct FamilyEntry {
  std::string name;
  EntryKind kind;
  bool in_foo_family;
};

const FamilyEntry kEveryKind[] = {
    {"FOO.!01", EntryKind::kFile, true},
    {"foo.!02", EntryKind::kFile, true},  // the base in other case
    {"FoO.!aB", EntryKind::kFile, true},  // a link extension in other case
    {"FOO", EntryKind::kFile, true},      // the base name alone
    {"FOO.", EntryKind::kFile, true},
    {"FOO.TXT", EntryKind::kFile, true},
    {"FOO.X.!03", EntryKind::kFile, true},  // a second dot
    {"FOO.!04", EntryKind::kDirectory, true},
    {"FOO.!05", EntryKind::kLinkToFooTxt, true},
    {"FOO.!06", EntryKind::kDanglingLink, true},
    {"FOOD.!01", EntryKind::kFile, false},  // names that only start with the base
    {"FOO_.!01", EntryKind::kFile, false},
    {"FOOFOO", EntryKind::kFile, false},
    {"FOO!01", EntryKind::kFile, false},
    {"FO.!01", EntryKind::kFile, false},  // near misses of the base
    {"XFOO.!01", EntryKind::kFile, false},
    {" FOO.!01", EntryKind::kFile, false},
    {".FOO.!01", EntryKind::kFile, false},
    {"F?O.!01", EntryKind::kFile, false},
    {"FOO~.!01", EntryKind::kFile, false},  // the rescue of FOO.!01, and its hidden temporary
    {".FOO~.!01.4242.part", EntryKind::kFile, false},
    {"data", EntryKind::kDirectory, false},  // holds a FOO.!07 of its own
};

// Each entry's modification date, distinct for every entry.
Date DateOfEntry(std::size_t index) {
  const auto i = static_cast<std::uint16_t>(index);
  return Date{static_cast<std::uint16_t>(1990 + i), static_cast<std::uint16_t>(1 + i % 12),
              static_cast<std::uint16_t>(1 + i)};
}

std::string DateText(const Date& date) {
  return std::to_string(date.year) + "-" + std::to_string(date.month) + "-" +
         std::to_string(date.day);
}

// Dates the entry itself, not what a link points to.
void SetEntryDate(const std::string& name, const Date& date) {
  std::tm local{};
  local.tm_year = date.year - 1900;
  local.tm_mon = date.month - 1;
  local.tm_mday = date.day;
  local.tm_hour = 12;
  local.tm_isdst = -1;
  const std::time_t when = std::mktime(&local);
  const timespec times[2] = {{when, 0}, {when, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, name.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << name;
}

class FamilyOfEveryKindTest : public ScratchDirTest {
 protected:
  void SetUp() override {
    ScratchDirTest::SetUp();
    MemoryConsoleSetup setup;
    setup.date = kToday;
    StartMemoryConsole(setup);
    for (const FamilyEntry& entry : kEveryKind) {
      switch (entry.kind) {
        case EntryKind::kFile: WriteFileBytes(entry.name, NewTrackImage()); break;
        case EntryKind::kDirectory: ASSERT_EQ(mkdir(entry.name.c_str(), 0777), 0); break;
        case EntryKind::kLinkToFooTxt: ASSERT_EQ(symlink("FOO.TXT", entry.name.c_str()), 0); break;
        case EntryKind::kDanglingLink: ASSERT_EQ(symlink("nowhere", entry.name.c_str()), 0); break;
      }
    }
    WriteFileBytes("data/FOO.!07", NewTrackImage());
    for (std::size_t i = 0; i < std::size(kEveryKind); ++i)
      SetEntryDate(kEveryKind[i].name, DateOfEntry(i));
  }

  static Date DateOf(const std::string& name) {
    for (std::size_t i = 0; i < std::size(kEveryKind); ++i)
      if (kEveryKind[i].name == name) return DateOfEntry(i);
    ADD_FAILURE() << "no entry " << name;
    return {};
  }

  static constexpr Date kToday{2030, 6, 15};
};

struct FamilyCase {
  std::string given;
  std::uint16_t count;
  std::string dated_by;  // the entry whose date file_date takes; "" for today
};

TEST_F(FamilyOfEveryKindTest, CountsEveryEntryOfTheFamilyAndDatesTheOwnExtension) {
  std::uint16_t foo_family = 0;
  for (const FamilyEntry& entry : kEveryKind) foo_family += entry.in_foo_family ? 1 : 0;
  const FamilyCase cases[] = {
      {"FOO", foo_family, "FOO.!01"},
      {"foo", foo_family, "FOO.!01"},
      {"FOO.!02", foo_family, "foo.!02"},
      {"FOO.!AB", foo_family, "FoO.!aB"},
      {"FOO.!04", foo_family, "FOO.!04"},  // a directory's own date
      {"FOO.!05", foo_family, "FOO.TXT"},  // a link gives the date of what it points to
      {"FOO.!06", foo_family, "FOO.!06"},  // a dangling link gives its own
      {"FOO.!07", foo_family, ""},         // only in the subdirectory
      {"FOOD", 1, "FOOD.!01"},
      {"FO", 1, "FO.!01"},
      {"data/FOO", 1, ""},
      {"BAR", 1, ""},
  };
  for (const FamilyCase& c : cases) {
    CurrentFile.file_date = Date{1, 1, 1};
    SetTrackFileName(c.given);
    EXPECT_EQ(CountLinks(), c.count) << "given " << c.given;
    const Date expected = c.dated_by.empty() ? kToday : DateOf(c.dated_by);
    EXPECT_EQ(DateText(CurrentFile.file_date), DateText(expected)) << "given " << c.given;
  }
}

// A family larger than one block of the directory search, counted exactly up to the 16-bit
// limit and held there above it, never a wrapped count; Total Links shows 65535.
class LargeFamilyTest : public ScratchDirTest {};

TEST_F(LargeFamilyTest, CountIsExactAcrossBlocksAndStopsAt65535) {
  const int directory = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(directory, 0);
  const auto add_entries = [directory](int first, int last) {
    for (int i = first; i < last; ++i) {
      const std::string name = "BIG." + std::to_string(i);
      const int file = openat(directory, name.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
      ASSERT_GE(file, 0) << name;
      close(file);
    }
  };
  StartMemoryConsole();
  SetTrackFileName("BIG");
  const std::pair<int, std::uint16_t> sizes[] = {
      {3000, 3000}, {65535, 65535}, {65536, 65535}, {65537, 65535}};
  int entries = 0;
  for (const auto& [size, count] : sizes) {
    add_entries(entries, size);
    entries = size;
    EXPECT_EQ(CountLinks(), count) << size << " entries";
  }
  close(directory);

  std::string total_links;
  RunSession("BIG", {kKeyEsc}, {}, [&](int) { total_links = RowText(3, 71, 75); });
  EXPECT_EQ(total_links, "65535");
}

std::set<std::string> EntriesOfCurrentDirectory() {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator("."))
    names.insert(entry.path().filename().string());
  return names;
}

std::string HeaderName() {
  return RowText(2, 21, 32);
}

class PathNameTest : public ScratchDirTest {};

TEST_F(PathNameTest, APathOpensSavesAndSwitchesLinksInItsOwnDirectory) {
  std::filesystem::create_directories("data/tracks");
  std::string image = NewTrackImage();
  PutField(image, 3, 2, "in the directory");
  WriteFileBytes("data/tracks/DEMO.!01", image);
  WriteFileBytes("data/tracks/DEMO.TXT", "x");
  WriteFileBytes("DEMO.!05", "a family of the same name in the working directory");

  std::string header_at_start;
  std::string header_after_switch;
  const ProgramEnded ended = RunSession(
      "data/tracks/DEMO.!01",
      Script({{kKeyEnter, 'Z'}, Ext(kScanF10), {'S', 'L', kKeyBackspace, '2', kKeyEnter, kKeyEsc}}),
      {}, [&](int keys_read) {
        if (keys_read == 0) header_at_start = HeaderName();
        if (keys_read == 9) header_after_switch = HeaderName();
      });
  EXPECT_EQ(ended.status, 0);
  EXPECT_EQ(header_at_start, "DEMO        ");
  EXPECT_EQ(header_after_switch, "DEMO        ");
  PutField(image, 1, 1, "Z");
  EXPECT_EQ(ReadFileBytes("data/tracks/DEMO.!01"), image);
  EXPECT_EQ(ReadFileBytes("data/tracks/DEMO.!02"), NewTrackImage());
  EXPECT_EQ(TextView(CurrentFile.directory), "data/tracks/");
  EXPECT_EQ(CurrentFile.link_count, 3) << "DEMO.!01, DEMO.!02 and DEMO.TXT of data/tracks";
  EXPECT_EQ(EntriesOfCurrentDirectory(), (std::set<std::string>{"DEMO.!05", "data"}));
}

TEST_F(PathNameTest, APathTypedAtThePromptKeepsItsDirectory) {
  std::filesystem::create_directory("sub");
  const ProgramEnded ended = RunSession("", Script({Typed("sub/FOO.TXT"), {kKeyEnter, kKeyEsc}}));
  EXPECT_EQ(ended.status, 0);
  EXPECT_EQ(ReadFileBytes("sub/FOO.!01"), NewTrackImage());
  EXPECT_EQ(EntriesOfCurrentDirectory(), std::set<std::string>{"sub"});
}

TEST_F(PathNameTest, ADirectoryPartTooLongEndsTheProgramBeforeAnyFileIsTouched) {
  // 61 components of "abc/" make 244 bytes; the directories exist, so only the length is wrong.
  std::string directory;
  for (int i = 0; i < 61; ++i) directory += "abc/";
  std::filesystem::create_directories(directory);
  const std::string name = directory + "FOO";
  const ProgramEnded ended = RunSession(name, {});
  EXPECT_EQ(ended.status, 3);
  EXPECT_EQ(ended.message, "");
  EXPECT_EQ(ExitNotes(),
            "quorvax: path too long (a directory part of more than 243 bytes): " + name + "\n");
  EXPECT_TRUE(std::filesystem::is_empty(directory));

  // One byte less is a name like any other.
  const std::string shorter = directory.substr(4) + "FOO";
  EXPECT_EQ(RunSession(shorter, {kKeyEsc}).status, 0);
  EXPECT_TRUE(FileExists(shorter + ".!01"));
}

TEST_F(PathNameTest, AHostileNameInTheTooLongNoteIsShownVisibly) {
  const std::string name = std::string(250, 'd') + "\x1b]2;title\a/FOO";
  const ProgramEnded ended = RunSession(name, {});
  EXPECT_EQ(ended.status, 3);
  EXPECT_NE(ExitNotes().find(std::string(250, 'd') + "\\e]2;title\\x07/FOO\n"),
            std::string_view::npos)
      << ExitNotes();
}

// Which entry a given name leads to when it is not there as given.
struct CaseResolutionCase {
  std::vector<std::string> entries;
  std::string name;
  std::string found;
};

class LetterCaseTest : public ScratchDirTest {};

TEST_F(LetterCaseTest, OtherCaseIsFoundOnlyWithoutAnExactMatch) {
  const CaseResolutionCase cases[] = {
      {{"FOO.!01"}, "foo.!01", "FOO.!01"},
      {{"FOO.!01"}, "Foo.!01", "FOO.!01"},
      {{"FOO.!01", "foo.!01"}, "foo.!01", "foo.!01"},
      {{"foo.!01", "Foo.!01", "FOO.!01"}, "fOO.!01", "FOO.!01"},
      {{"data/FOO.!01"}, "data/foo.!01", "data/FOO.!01"},
      {{"FOO.!01"}, "foo.!02", "foo.!02"},
      {{"\xc9T\xc9.!01"},
       "\xe9t\xe9.!01",
       "\xe9t\xe9.!01"},  // only ASCII letters have another case
      {{"FOO.!01"}, "nodir/foo.!01", "nodir/foo.!01"},
  };
  for (const CaseResolutionCase& c : cases) {
    std::filesystem::create_directory("data");
    for (const std::string& entry : c.entries) WriteFileBytes(entry, entry);
    Text<255> found;
    EXPECT_TRUE(NameOnDisk(c.name, found));
    EXPECT_EQ(TextView(found), c.found) << "name " << c.name;
    EmptyScratchDir();
  }
}

TEST_F(LetterCaseTest, FileOperationsTakeTheNameAsItIs) {
  WriteFileBytes("FOO.!01", "FOO");
  FileHandle file;
  EXPECT_EQ(OpenExistingFile("foo.!01", file).code, kFileNotFound);
  EXPECT_EQ(OpenFileForReading("foo.!01", file).code, kFileNotFound);
}

TEST_F(LetterCaseTest, LowercaseNameOpensAndSavesTheCapitalFile) {
  std::string image = NewTrackImage();
  PutField(image, 2, 1, "HELLO");
  WriteFileBytes("FOO.!01", image);
  ASSERT_TRUE(SetFileDate("FOO.!01", 1994, 11, 30));

  // Type X into cell (1,1), accept, save, quit.
  const ProgramEnded ended =
      RunSession("foo", Script({{kKeyEnter, 'X'}, Ext(kScanF10), {'S', kKeyEsc}}));
  EXPECT_EQ(ended.status, 0);

  PutField(image, 1, 1, "X");
  EXPECT_EQ(ReadFileBytes("FOO.!01"), image);
  EXPECT_EQ(EntriesOfCurrentDirectory(), std::set<std::string>{"FOO.!01"});
  // The header names the file that was loaded and saved, as the saved notice does.
  EXPECT_EQ(TextView(CurrentFile.base_name), "FOO");
  EXPECT_EQ(TextView(CurrentFile.track_file_name), "FOO.!01");
  EXPECT_EQ(CurrentFile.link_count, 1);
  EXPECT_EQ(CurrentFile.file_date.year, 1994);
  EXPECT_EQ(CurrentFile.file_date.month, 11);
  EXPECT_EQ(CurrentFile.file_date.day, 30);
}

// The letter case is found when a name is given, never when saving: with the file that was
// opened gone, the save does not fall back to its twin of another case.
TEST_F(LetterCaseTest, SaveNeverWritesTheTwinOfAnotherCase) {
  std::string other = NewTrackImage();
  PutField(other, 1, 1, "OTHER FILE");
  WriteFileBytes("DEMO.!01", other);
  WriteFileBytes("demo.!01", NewTrackImage());

  const ProgramEnded ended = RunSession(
      "demo.!01", Script({{kKeyEnter, 'X'}, Ext(kScanF10), {'S'}}), {}, [](int keys_read) {
        if (keys_read == 4) std::filesystem::remove("demo.!01");  // before S
      });
  EXPECT_EQ(ended.status, 2);
  EXPECT_EQ(ended.message, "Runtime error 002 at open demo.!01.");
  EXPECT_EQ(ReadFileBytes("DEMO.!01"), other);
  EXPECT_FALSE(FileExists("demo.!01"));
  std::string edited = NewTrackImage();
  PutField(edited, 1, 1, "X");
  EXPECT_EQ(ReadFileBytes("demo~.!01"), edited);
}

// The header's base name follows the file of each link as it is on disk: a link switch to a
// link of another case shows that case, and one to a new link creates it in the case shown.
TEST_F(LetterCaseTest, TheHeaderNamesEachLinkAsItsFileIsNamed) {
  struct Case {
    const char* given;
    std::vector<int> keys;  // after the name, before Esc
    const char* header;     // columns 21-28 of row 2 when Esc is read
    std::set<std::string> files;
  };
  const Case cases[] = {
      {"demo", {}, "Demo    ", {"Demo.!01", "DEMO.!02"}},
      {"demo", {'L', kKeyBackspace, '2', kKeyEnter}, "DEMO    ", {"Demo.!01", "DEMO.!02"}},
      {"demo",
       {'L', kKeyBackspace, '3', kKeyEnter},
       "Demo    ",
       {"Demo.!01", "DEMO.!02", "Demo.!03"}},
      {"demo.!03", {}, "demo    ", {"Demo.!01", "DEMO.!02", "demo.!03"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.given) + " with " + std::to_string(c.keys.size()) + " keys");
    EmptyScratchDir();
    WriteFileBytes("Demo.!01", NewTrackImage());
    WriteFileBytes("DEMO.!02", NewTrackImage());
    std::string header;
    const ProgramEnded ended = RunSession(c.given, Script({c.keys, {kKeyEsc}}), {},
                                          [&header](int) { header = RowText(2, 21, 28); });
    EXPECT_EQ(ended.status, 0);
    EXPECT_EQ(header, c.header);
    EXPECT_EQ(EntriesOfCurrentDirectory(), c.files);
  }
}

TEST_F(LetterCaseTest, NameFoundInNoCaseIsCreatedAsTyped) {
  WriteFileBytes("FOO.!02", NewTrackImage());
  WriteFileBytes("FOO.!03", NewTrackImage());
  const ProgramEnded ended = RunSession("foo", {kKeyEsc});
  EXPECT_EQ(ended.status, 0);
  EXPECT_EQ(EntriesOfCurrentDirectory(), (std::set<std::string>{"FOO.!02", "FOO.!03", "foo.!01"}));
  EXPECT_EQ(CurrentFile.link_count, 2);
}

}  // namespace
