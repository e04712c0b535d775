// Key storms: long random sequences of every key the editor knows, deterministic from a seed,
// with the session invariants of tests/support/session_watch.h checked after every key. A
// failure names the seed, so `QUORVAX_STORM_SEEDS=1 ./robust_storm_test` with the seed's number
// reproduces it (seeds run from 1 upwards).
//
// A fixed number of seeds runs in the normal suite; QUORVAX_STORM_SEEDS=N runs N of them.
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "console/keys.h"
#include "console/services/files.h"
#include "tests/support/harness.h"
#include "tests/support/keys.h"
#include "tests/support/session_watch.h"
#include "track/disk_file.h"

namespace {

using watch::Mode;

constexpr int kDefaultSeeds = 30;
constexpr int kKeysPerSeed = 4000;

int SeedCount() {
  const char* text = std::getenv("QUORVAX_STORM_SEEDS");
  if (text == nullptr || *text == '\0') return kDefaultSeeds;
  const int seeds = std::atoi(text);
  return seeds > 0 ? seeds : kDefaultSeeds;
}

// One kind of key and how often it comes, per mode.
enum class Kind {
  kPrintable,  // 32-126
  kDigit,
  kNameChar,  // what a track file name is typed from
  kLinkChar,  // signs, "$", hex letters, blanks: what makes odd link numbers
  kHigh,      // 127-255
  kControl,   // 3-31 other than Backspace, Enter and Esc (Tab among them)
  kEnter,
  kEsc,
  kBackspace,
  kDel,
  kIns,
  kArrow,  // Up, Down, Left, Right
  kHomeEnd,
  kOtherExtended,  // function keys F1-F8, F11, F12, Page Up/Down, unknown, any scan code
  kSave,           // S or s
  kLink,           // L or l
  kUndoRedo,       // U, u, R or r
  kCopyPaste,      // Ctrl+Ins, Alt+6, Shift+Del, Ctrl+K, Ctrl+U
  kMove,           // Ctrl+Up, Ctrl+Down
  kFind,           // /, Ctrl+F, F3
  kFindChar,       // characters the storm's tables hold, in either case, and digits
  kF9,
  kF10,
  kCtrlA,
  kCtrlB,
  kExtendedEnd,  // 0 then 1 or 2
  kPaste,        // a paste of text, line breaks, control characters and key bytes
};

struct Weight {
  Kind kind;
  double weight;
};

// Keys that end the program or the pass are rare in the grid so that a session runs long.
const std::vector<Weight> kGridKeys = {
    {Kind::kArrow, 40},        {Kind::kEnter, 12},    {Kind::kSave, 4},
    {Kind::kLink, 3},          {Kind::kUndoRedo, 4},  {Kind::kPrintable, 8},
    {Kind::kHigh, 2},          {Kind::kControl, 2},   {Kind::kBackspace, 1},
    {Kind::kDel, 1},           {Kind::kIns, 1},       {Kind::kHomeEnd, 2},
    {Kind::kOtherExtended, 4}, {Kind::kEsc, 0.15},    {Kind::kF10, 0.15},
    {Kind::kCtrlB, 0.1},       {Kind::kF9, 0.25},     {Kind::kCtrlA, 0.15},
    {Kind::kExtendedEnd, 0.1}, {Kind::kCopyPaste, 4}, {Kind::kMove, 3},
    {Kind::kFind, 3},          {Kind::kPaste, 2},
};
const std::vector<Weight> kCellKeys = {
    {Kind::kPrintable, 40}, {Kind::kEnter, 5},   {Kind::kEsc, 5},           {Kind::kBackspace, 8},
    {Kind::kDel, 8},        {Kind::kIns, 6},     {Kind::kArrow, 8},         {Kind::kHomeEnd, 6},
    {Kind::kHigh, 2},       {Kind::kControl, 2}, {Kind::kOtherExtended, 3}, {Kind::kF10, 3},
    {Kind::kF9, 2},         {Kind::kCtrlA, 1},   {Kind::kCtrlB, 1},         {Kind::kExtendedEnd, 1},
    {Kind::kCopyPaste, 1},  {Kind::kMove, 1},    {Kind::kPaste, 2},
};
const std::vector<Weight> kLinkPromptKeys = {
    {Kind::kDigit, 40}, {Kind::kLinkChar, 8}, {Kind::kPrintable, 3},     {Kind::kBackspace, 6},
    {Kind::kDel, 4},    {Kind::kIns, 3},      {Kind::kArrow, 4},         {Kind::kHomeEnd, 4},
    {Kind::kHigh, 1},   {Kind::kControl, 2},  {Kind::kOtherExtended, 2}, {Kind::kEnter, 12},
    {Kind::kEsc, 5},    {Kind::kPaste, 1},
};
const std::vector<Weight> kNamePromptKeys = {
    {Kind::kNameChar, 40},     {Kind::kBackspace, 5}, {Kind::kDel, 3},   {Kind::kIns, 2},
    {Kind::kArrow, 3},         {Kind::kHomeEnd, 3},   {Kind::kHigh, 1},  {Kind::kControl, 2},
    {Kind::kOtherExtended, 2}, {Kind::kEnter, 8},     {Kind::kEsc, 0.3}, {Kind::kPaste, 1},
};

const std::vector<Weight> kFindPromptKeys = {
    {Kind::kFindChar, 30}, {Kind::kPrintable, 3},     {Kind::kBackspace, 4}, {Kind::kDel, 2},
    {Kind::kIns, 1},       {Kind::kArrow, 2},         {Kind::kHomeEnd, 2},   {Kind::kHigh, 1},
    {Kind::kControl, 1},   {Kind::kOtherExtended, 1}, {Kind::kEnter, 12},    {Kind::kEsc, 3},
};

const std::vector<Weight>& KeysFor(Mode mode) {
  switch (mode) {
    case Mode::kFindPrompt: return kFindPromptKeys;
    case Mode::kCell: return kCellKeys;
    case Mode::kLinkPrompt: return kLinkPromptKeys;
    case Mode::kNamePrompt: return kNamePromptKeys;
    default: return kGridKeys;
  }
}

class KeyStorm {
 public:
  explicit KeyStorm(unsigned seed) : random_(seed) {}

  std::vector<int> Next(Mode mode) {
    const std::vector<Weight>& weights = KeysFor(mode);
    std::vector<double> values;
    for (const Weight& w : weights) values.push_back(w.weight);
    std::discrete_distribution<std::size_t> pick(values.begin(), values.end());
    return Key(weights[pick(random_)].kind);
  }

  // Now and then the clock moves on, by a minute to a day, so the clock and date are redrawn.
  void MaybeMoveClock() {
    if (Uniform(0, 99) >= 2) return;
    minutes_ += Uniform(1, 3) == 1 ? Uniform(1, 1440) : 1;
    const int day = minutes_ / 1440;
    SetClock(Date{2024, static_cast<std::uint16_t>(1 + day / 28 % 12),
                  static_cast<std::uint16_t>(1 + day % 28)},
             TimeOfDay{static_cast<std::uint16_t>(minutes_ / 60 % 24),
                       static_cast<std::uint16_t>(minutes_ % 60)});
  }

 private:
  int Uniform(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

  template <std::size_t N>
  int OneOf(const int (&choices)[N]) {
    return choices[Uniform(0, static_cast<int>(N) - 1)];
  }

  std::vector<int> Key(Kind kind) {
    static constexpr int kArrows[] = {kScanUp, kScanDown, kScanLeft, kScanRight};
    static constexpr int kOther[] = {kScanF1,     kScanF2,       kScanF3,     kScanF4,  kScanF5,
                                     kScanF6,     kScanF7,       kScanF8,     kScanF11, kScanF12,
                                     kScanPageUp, kScanPageDown, kScanUnknown};
    static constexpr int kControls[] = {3,  4,  5,  6,  7,  9,  10, 11, 12, 14, 15, 16, 17,
                                        18, 19, 20, 21, 22, 23, 24, 25, 26, 28, 29, 30, 31};
    static constexpr int kNameChars[] = {'A', 'B', 'C', 'X', '0', '1', '2', '7', '.',
                                         '!', '.', '!', ' ', '-', '_', '$', '*', '?'};
    static constexpr int kLinkChars[] = {'-', '+', '$', ' ', 'a', 'F', 'x'};
    static constexpr int kUndoRedoKeys[] = {'U', 'u', 'R', 'r'};
    static constexpr int kCopyPasteScans[] = {kScanCtrlIns, kScanAlt6, kScanShiftDel};
    static constexpr int kFindChars[] = {'e', 'E', 'l', 'R', 'r', 'T', 'A', 'b',
                                         'h', '1', '0', '9', '#', ' ', 'x'};
    switch (kind) {
      case Kind::kPrintable: return {Uniform(32, 126)};
      case Kind::kDigit: return {Uniform('0', '9')};
      case Kind::kNameChar: return {OneOf(kNameChars)};
      case Kind::kLinkChar: return {OneOf(kLinkChars)};
      case Kind::kHigh: return {Uniform(127, 255)};
      case Kind::kControl: return {OneOf(kControls)};
      case Kind::kEnter: return {kKeyEnter};
      case Kind::kEsc: return {kKeyEsc};
      case Kind::kBackspace: return {kKeyBackspace};
      case Kind::kDel: return {kKeyExtended, kScanDel};
      case Kind::kIns: return {kKeyExtended, kScanIns};
      case Kind::kArrow: return {kKeyExtended, OneOf(kArrows)};
      case Kind::kHomeEnd: return {kKeyExtended, Uniform(0, 1) ? kScanHome : kScanEnd};
      case Kind::kOtherExtended:
        // Mostly the named keys; sometimes any scan code that ends nothing.
        return {kKeyExtended, Uniform(0, 9) ? OneOf(kOther) : Uniform(3, 255)};
      case Kind::kSave: return {Uniform(0, 3) ? 'S' : 's'};
      case Kind::kLink: return {Uniform(0, 3) ? 'L' : 'l'};
      case Kind::kUndoRedo: return {OneOf(kUndoRedoKeys)};
      case Kind::kCopyPaste:
        switch (Uniform(0, 2)) {
          case 0: return {kKeyExtended, OneOf(kCopyPasteScans)};
          case 1: return {kKeyCtrlK};
          default: return {kKeyCtrlU};
        }
      case Kind::kMove: return {kKeyExtended, Uniform(0, 1) ? kScanCtrlUp : kScanCtrlDown};
      case Kind::kFind:
        switch (Uniform(0, 2)) {
          case 0: return {'/'};
          case 1: return {kKeyCtrlF};
          default: return {kKeyExtended, kScanF3};
        }
      case Kind::kFindChar: return {OneOf(kFindChars)};
      case Kind::kF9: return {kKeyExtended, kScanF9};
      case Kind::kF10: return {kKeyExtended, kScanF10};
      case Kind::kCtrlA: return {kKeyCtrlA};
      case Kind::kCtrlB: return {kKeyCtrlB};
      case Kind::kExtendedEnd: return {kKeyExtended, Uniform(1, 2)};
      case Kind::kPaste: return RandomPaste();
    }
    return {kKeyEsc};
  }

  // Mostly a few words; now and then a long line. Among the characters: the keys that act in
  // the grid (S, L, U, digits), line breaks, Esc, Ctrl+A, Ctrl+B, Tab, Backspace's 127, bytes of
  // function keys' sequences and of code page 437 glyphs. No "/": at the name prompt it names a
  // folder that does not exist, which ends the program with error 3, typed or pasted alike.
  std::vector<int> RandomPaste() {
    static constexpr int kCodes[] = {'S', 'L', 'U', 'r', '7', '1', ' ', 'a', 'Z', '~', '[',
                                     13,  10,  27,  1,   2,   9,   127, 3,   26,  174, 200};
    const int length = Uniform(0, 9) == 0 ? Uniform(40, 400) : Uniform(0, 12);
    std::string text;
    while (static_cast<int>(text.size()) < length) {
      const int code = Uniform(0, 2) ? Uniform(32, 126) : OneOf(kCodes);
      if (code != '/') text.push_back(static_cast<char>(code));
    }
    return Paste(text);
  }

  std::mt19937 random_;
  int minutes_ = 11 * 60 + 30;
};

// The family the storms start from: bytes after the first zero of some fields, a carriage
// return and control bytes in texts, full-width fields, MH values above 99, and bytes after the
// table, which every save must keep.
std::string StartImage() {
  std::string image = NewTrackImage();
  PutField(image, 1, 1, std::string("AB\0CD", 5));
  PutField(image, 1, 2, "Hello\rthere");
  PutField(image, 2, 1, std::string(20, 'T'));
  PutField(image, 2, 2, std::string(40, 'R'));
  PutField(image, 3, 2, std::string("\x07\x08\x0a\x1b end\0junk", 13));
  PutMH(image, 1, 0);
  PutMH(image, 2, 99);
  PutMH(image, 3, 100);
  PutMH(image, 4, 255);
  return image + std::string(100, '\xA5');
}

class KeyStormTest : public ScratchDirTest {};

TEST_F(KeyStormTest, InvariantsHoldAfterEveryKeyOfEverySeed) {
  const int seeds = SeedCount();
  for (int seed = 1; seed <= seeds; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    EmptyScratchDir();
    WriteFileBytes("STORM.!01", StartImage());
    KeyStorm storm(static_cast<unsigned>(seed));
    watch::WatchedSession session;
    int keys_left = kKeysPerSeed;
    // The program is started again each time the storm ends it, until the seed's keys are used.
    for (int run = 0; keys_left > 0; ++run) {
      const int status = session.Run(run % 2 == 0 ? "STORM" : "STORM.!02", [&](Mode mode) {
        if (keys_left-- <= 0) return std::vector<int>{};
        storm.MaybeMoveClock();
        return storm.Next(mode);
      });
      ASSERT_EQ(session.problem(), "") << "run " << run;
      ASSERT_EQ(status, 0) << "run " << run;
    }
    // Every file the storms wrote is a table, and the first file kept what follows its table.
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
      const std::string bytes = ReadFileBytes(entry.path().string());
      if (entry.path().filename() == "STORM.!01") {
        EXPECT_EQ(bytes.size(), StartImage().size());
        EXPECT_EQ(bytes.substr(976), StartImage().substr(976));
      } else {
        EXPECT_EQ(bytes.size(), 976u) << entry.path();
      }
    }
  }
}

// The checks themselves must see a fault: each row spoils one thing between two keys of an
// otherwise quiet session, the way a faulty key handler would.
TEST_F(KeyStormTest, WatcherReportsEachKindOfDamage) {
  struct Damage {
    const char* what;
    int at;  // the damage is done while this key is handed out
    std::function<void()> spoil;
    const char* reported;
  };
  // Right, Down, Enter, "a", F10 (the cell keeps "a"), S.
  const std::vector<std::vector<int>> script = {Ext(kScanRight), Ext(kScanDown), {kKeyEnter},
                                                {'a'},           Ext(kScanF10),  {'S'}};
  const Damage damages[] = {
      {"a frame character", 5, [] { Screen.cells[5][7].glyph = 'x'; }, "the frame changed"},
      {"a cell other than the current one", 5, [] { Screen.cells[12][40].glyph = 'x'; },
       "outside its cell"},
      {"a table field away from the cell", 5, [] { TrackTable.entries[9].reply_string[0] = 'x'; },
       "the table changed"},
      {"edit_buffer after its text", 3, [] { CellBuffers.edit_buffer[30] = 'x'; }, "edit_buffer"},
      // A save that writes another file than the one loaded: the program is pointed at a copy.
      {"the file written", 5,
       [] {
         std::filesystem::copy_file("STORM.!01", "COPY.!01");
         SetText(DiskFile.path, "COPY.!01");
         FileHandle copy;
         OpenFileForReading("COPY.!01", copy);
         IdentifyFile(copy, DiskFile.identity);
         CloseFile(copy);
       },
       "after S"},
  };
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.what);
    WriteFileBytes("STORM.!01", StartImage());
    watch::WatchedSession session;
    int keys = 0;
    session.Run("STORM", [&](Mode) {
      if (keys == damage.at) damage.spoil();
      return keys < static_cast<int>(script.size()) ? script[keys++] : std::vector<int>{};
    });
    EXPECT_NE(session.problem().find(damage.reported), std::string::npos) << session.problem();
  }
}

}  // namespace
