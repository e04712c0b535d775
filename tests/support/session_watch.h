// Whole sessions of the program on the in-memory console, watched between every two keys: the
// key storm test, the file-image test and the fuzz targets drive the program through it.
//
// A WatchedSession feeds the program one key at a time from a KeySource, which is told what the
// program is waiting in (the grid, a cell, the link prompt or the name prompt), and checks after
// each key that:
//   - the frame (boxes, labels, headings, row numbers) is exactly as drawn, and the status line
//     names the grid's keys, or the cell editor's and its mode in a cell (until the next key, the
//     file just saved or created instead), with the modified mark exactly while the table differs
//     from what was loaded or last saved;
//   - what changed on screen lies in the cell, field or prompt the key belonged to (plus the
//     clock in the grid, and the whole table and header values when a table is loaded);
//   - in the grid the current cell is the only highlighted one and every cell shows its field;
//   - in a cell or prompt the cursor stays inside it, within the text or just after it, and the
//     field shows its text followed only by shading; in a cell its shape shows the mode;
//   - a find (F3, or Enter at the find prompt) moves only the highlight, or loads another link of
//     the family, which then is what its file holds; the status line may say what it found;
//   - both CellBuffers hold only zeros after their text;
//   - the table changes only in the field of the cell that was left, every text field it
//     changed holds only zeros after its text, and every MH it changed is 0-99; a cut in the grid
//     empties the cell, a paste of a copy puts the text last copied there, a move swaps the entry
//     with its neighbour and the highlight goes with it (none of them in view mode); a terminal's
//     paste in the grid puts its first line of text into the current cell, and nowhere else; U
//     and R in the
//     grid step back and forth between the tables each change since the load left, the
//     highlight on the cell that changed;
//   - a loaded table equals the file's first 976 bytes, and after S the file's first 976 bytes
//     equal the table and its length is what it was;
//   - the help (F1, Ctrl+G) covers the table box with the cursor hidden and changes nothing, and
//     the key that closes it leaves the place, the table, the buffers, the cursor and every cell
//     but the clock as they were before the help opened.
// The first broken invariant ends the session and is kept in problem().
//
// Test code: it uses the standard library freely. Header-only, so the fuzz targets built by
// fuzz/run.sh and the tests built by CMake share it.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/driver.h"
#include "console/cursor_shape.h"
#include "console/keys.h"
#include "console/memory/memory.h"
#include "console/screen.h"
#include "console/services/command_line.h"
#include "console/services/paths.h"
#include "edit/cell_copy.h"
#include "edit/field_editor.h"
#include "edit/grid.h"
#include "edit/history.h"
#include "edit/select.h"
#include "screen/frame.h"
#include "screen/status_line.h"
#include "track/disk_file.h"
#include "track/names.h"
#include "track/table.h"
#include "version.h"

namespace watch {

enum class Mode { kNone, kGrid, kCell, kLinkPrompt, kNamePrompt, kFindPrompt, kHelp, kUnknown };

inline const char* ModeName(Mode mode) {
  switch (mode) {
    case Mode::kNone: return "start";
    case Mode::kGrid: return "grid";
    case Mode::kCell: return "cell editor";
    case Mode::kLinkPrompt: return "link prompt";
    case Mode::kNamePrompt: return "name prompt";
    case Mode::kFindPrompt: return "find prompt";
    case Mode::kHelp: return "help";
    default: return "unknown";
  }
}

constexpr unsigned char kShade = 176;
constexpr int kLinkColumn = 71;
constexpr int kNameColumn = 21;
constexpr int kPromptRow = 2;
constexpr int kHelpTopRow = 5;  // the help covers the table box, rows 5-24, columns 6-75
constexpr int kHelpLeftColumn = 6;

// Screen positions, 0-based, as a mask.
struct Mask {
  bool at[kScreenRows][kScreenColumns] = {};
  void Add(int first_column, int row, int last_column) {  // 1-based, inclusive
    for (int column = first_column; column <= last_column && column <= kScreenColumns; ++column)
      at[row - 1][column - 1] = true;
  }
  void AddCell(int column, int row) {
    Add(CellScreenColumn(column), CellScreenRow(row),
        CellScreenColumn(column) + CellWidth(column) - 1);
  }
  void AddAllCells() {
    for (int row = 1; row <= 16; ++row)
      for (int column = 1; column <= 3; ++column) AddCell(column, row);
  }
  void AddAll() { std::memset(at, 1, sizeof at); }
};

inline bool SameCell(const ScreenCell& a, const ScreenCell& b) {
  return a.glyph == b.glyph && a.foreground == b.foreground && a.background == b.background;
}

inline std::string Describe(const ScreenCell& cell) {
  std::ostringstream out;
  out << "byte " << static_cast<int>(cell.glyph) << " fg " << static_cast<int>(cell.foreground)
      << " bg " << static_cast<int>(cell.background);
  return out.str();
}

inline int Digits(unsigned value) {
  int digits = 1;
  while (value >= 10) {
    value /= 10;
    ++digits;
  }
  return digits;
}

// The width of the link number prompt: two columns, or as many as the current number has.
inline int LinkPromptWidth() {
  return std::max(2, Digits(CurrentFile.link_number));
}

// The glyphs a grid cell shows for its field, shading included. An MH of 100 or more has no
// two-digit form and shows the overflow mark "##".
inline std::string FieldGlyphs(const TrackEntry& entry, int column) {
  const EntryField field = FieldNumbered(column);
  std::string glyphs;
  if (IsTextField(field)) {
    const unsigned char* bytes = FieldBytes(entry, field);
    const bool reply = field == EntryField::kReplyString;
    for (int i = 0; i < FieldWidth(field) && bytes[i] != 0; ++i)
      glyphs.push_back(static_cast<char>(reply && bytes[i] == 13 ? 174 : bytes[i]));
  } else if (entry.mh < 10) {
    glyphs.push_back(static_cast<char>('0' + entry.mh));
  } else if (entry.mh < 100) {
    glyphs.push_back(static_cast<char>('0' + entry.mh / 10));
    glyphs.push_back(static_cast<char>('0' + entry.mh % 10));
  } else {
    glyphs = "##";
  }
  glyphs.resize(static_cast<std::size_t>(CellWidth(column)), static_cast<char>(kShade));
  return glyphs;
}

// The MH value of a text typed into an MH cell: each character its digit, anything else 0.
inline int TypedMHValue(const std::string& text) {
  auto digit = [](char c) { return c >= '0' && c <= '9' ? c - '0' : 0; };
  if (text.empty()) return 0;
  if (text.size() == 1) return digit(text[0]);
  return digit(text[0]) * 10 + digit(text[1]);
}

inline std::string ScreenGlyphs(int first_column, int row, int width) {
  std::string glyphs;
  for (int i = 0; i < width; ++i)
    glyphs.push_back(static_cast<char>(Screen.cells[row - 1][first_column + i - 1].glyph));
  return glyphs;
}

inline std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

inline std::string TableImage() {
  return std::string(reinterpret_cast<const char*>(&TrackTable), sizeof TrackTable);
}

// The program's state between two keys, as far as the checks need it.
struct Snapshot {
  Mode mode = Mode::kNone;
  ConsoleScreen screen;
  TrackTableImage table;
  Cell cell;
  unsigned char edit[kEditBufferSize];
  unsigned char saved[kEditBufferSize];
  int link_width = 2;     // the width the link prompt had, or would have, before the key
  std::string file_name;  // CurrentFile.track_file_name
  std::set<std::string> entries = {};  // the names in the working directory before a prompt's key
};

// The names of the working directory's entries.
inline std::set<std::string> EntryNames() {
  std::set<std::string> names;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(".", ignored))
    names.insert(entry.path().filename().string());
  return names;
}

// Gives the next key (one code, or 0 and a scan code) for the mode the program waits in; an
// empty result asks the session to end.
using KeySource = std::function<std::vector<int>(Mode mode)>;

class WatchedSession {
 public:
  WatchedSession() {
    // The frame as DrawFrame leaves it, and where its own characters are: everything but the
    // cells, the header's value space and the status line, which CheckStatusLine checks.
    StartMemoryConsole();
    DrawFrame();
    frame_ = Screen;
    frame_mask_.AddAll();
    Mask values;
    values.AddAllCells();
    values.Add(1, kStatusRow, kScreenColumns);
    for (int row = 2; row <= 3; ++row) {
      values.Add(20, row, 56);
      values.Add(70, row, 73);
    }
    for (int row = 0; row < kScreenRows; ++row)
      for (int column = 0; column < kScreenColumns; ++column)
        if (values.at[row][column]) frame_mask_.at[row][column] = false;
  }

  // Runs the program once: the argument (none when empty) and keys from the source until it
  // ends. Returns its exit status; problem() tells the first broken invariant.
  int Run(const std::string& argument, const KeySource& source,
          const MemoryConsoleSetup& setup = {}) {
    StartMemoryConsole(setup);
    previous_ = Snapshot{};
    previous_.entries = EntryNames();  // what was there before the program started
    last_key_.clear();
    widest_link_ = 2;
    draining_ = false;
    drained_ = 0;
    in_help_ = false;
    // The copy lasts as long as the program's process, through every run.
    copy_held_ = CellCopy.held;
    copy_ = std::string(TextView(CellCopy.text));
    tables_.clear();
    at_ = 0;
    SetBeforeKeyHook([this, &source](int) {
      if (KeysPending() > 0) return;  // the second code of an extended key
      const Mode mode = CurrentMode();
      if (mode == Mode::kHelp) {
        // The state before the key that opened the help stays the one to compare with.
        if (problem_.empty()) CheckHelpShown();
      } else {
        if (problem_.empty()) in_help_ ? CheckHelpClosed(mode) : CheckAfterKey(mode);
        // The state before the key; the source cannot change it (it may move the clock).
        previous_ = Snapshot{mode, Screen, TrackTable, CurrentCell, {}, {}, 2, {}};
        std::memcpy(previous_.edit, CellBuffers.edit_buffer, sizeof CellBuffers.edit_buffer);
        std::memcpy(previous_.saved, CellBuffers.saved_buffer, sizeof CellBuffers.saved_buffer);
        previous_.link_width = LinkPromptWidth();
        // A file is loaded only after a key read at a prompt (or at the start), so only there
        // are the entries listed, to tell a file created from one found.
        if (mode == Mode::kLinkPrompt || mode == Mode::kNamePrompt)
          previous_.entries = EntryNames();
        previous_.file_name = FileName();
      }
      in_help_ = mode == Mode::kHelp;
      std::vector<int> key;
      if (problem_.empty() && !draining_) key = source(mode);
      if (key.empty()) {
        draining_ = true;
        key = EndingKey(mode);
        // A program that a fault keeps from ending on the ending keys is stopped by a break.
        if (++drained_ > kMostEndingKeys) {
          Fail("the program did not end on the ending keys");
          key = {kScriptBreak};
        }
      }
      last_key_ = key;
      QueueKeys(key);
    });
    SetCommandLine(argument.empty() ? 0 : 1, argument);
    int status = -1;
    try {
      RunProgram();
    } catch (const ProgramEnded& ended) {
      status = ended.status;
      if (ended.script_exhausted) Fail("the program read a key after the session ended");
    }
    SetBeforeKeyHook(nullptr);
    if (problem_.empty() && status == 0 && previous_.mode == Mode::kGrid && IsF10(last_key_))
      CheckFileHoldsTable("after F10");
    return status;
  }

  const std::string& problem() const { return problem_; }
  int keys_checked() const { return keys_checked_; }

  // What the program waits in, from the cursor: hidden in the grid, visible in a cell or prompt.
  static Mode CurrentMode() {
    // The help's box stands on blue where the table box's top left corner is on black.
    if (Screen.cells[kHelpTopRow - 1][kHelpLeftColumn - 1].background == kBlue) return Mode::kHelp;
    const bool visible = LookOfCursorShape(Screen.cursor_shape) != CursorLook::kHidden;
    const int x = Screen.cursor_column;
    const int y = Screen.cursor_row;
    if (!visible) return Mode::kGrid;
    if (y >= 8 && y <= 23) return Mode::kCell;
    if (y == kPromptRow && x >= kLinkColumn && x < kLinkColumn + LinkPromptWidth())
      return Mode::kLinkPrompt;
    if (y == kPromptRow && x >= kNameColumn && x < kNameColumn + 12) return Mode::kNamePrompt;
    if (y == kStatusRow && x >= kFindFieldColumn && x < kFindFieldColumn + kFindFieldWidth)
      return Mode::kFindPrompt;
    return Mode::kUnknown;
  }

 private:
  static bool IsF10(const std::vector<int>& key) {
    return key.size() == 2 && key[0] == kKeyExtended && key[1] == kScanF10;
  }

  // A key that leads out of each mode towards the end of the program.
  static std::vector<int> EndingKey(Mode mode) {
    switch (mode) {
      case Mode::kCell: return {kKeyExtended, kScanF9};
      default: return {kKeyEsc};  // the grid quits; a prompt takes its default
    }
  }

  void Fail(const std::string& what) {
    if (!problem_.empty()) return;
    std::ostringstream out;
    out << what << " (after key " << keys_checked_ << ":";
    for (int code : last_key_) out << " " << code;
    out << ", from " << ModeName(previous_.mode) << " to " << ModeName(CurrentMode()) << ")";
    problem_ = out.str();
  }

  static std::string FileName() { return std::string(TextView(CurrentFile.track_file_name)); }
  static std::string DiskFileName() { return std::string(LeafOfPath(TextView(DiskFile.path))); }

  // The find's keys: F3 in the grid, and the end of the find prompt (Enter finds, Esc does not).
  bool AfterFind(Mode mode) const {
    if (mode != Mode::kGrid) return false;
    return (previous_.mode == Mode::kGrid && IsExtended(last_key_, kScanF3)) ||
           previous_.mode == Mode::kFindPrompt;
  }

  void CheckFileHoldsTable(const char* when) {
    const std::string bytes = FileBytes(FileName());
    if (bytes.size() < kTrackFileSize || bytes.compare(0, kTrackFileSize, TableImage()) != 0)
      Fail(std::string("the file's first 976 bytes are not the table ") + when);
    if (bytes.size() != loaded_size_) Fail(std::string("the file changed its length ") + when);
  }

  void CheckAfterKey(Mode mode) {
    ++keys_checked_;
    if (mode == Mode::kUnknown) return Fail("the cursor is visible outside every cell and prompt");
    if (mode == Mode::kNamePrompt) widest_link_ = 2;  // a new pass drew the frame afresh
    if (mode == Mode::kGrid) widest_link_ = std::max(widest_link_, Digits(CurrentFile.link_number));
    // A find that found a cell in another link loaded it; a find prompt left without one did not.
    const bool loaded =
        mode == Mode::kGrid &&
        (AfterFind(mode) ? FileName() != previous_.file_name
                         : previous_.mode != Mode::kGrid && previous_.mode != Mode::kCell &&
                               previous_.mode != Mode::kFindPrompt);
    loaded_by_find_ = loaded && AfterFind(mode);
    const bool saved = previous_.mode == Mode::kGrid && mode == Mode::kGrid &&
                       (IsKey(last_key_, 'S') || IsKey(last_key_, 's'));
    // What is on disk: the table after a load or S; at the name prompt the pass's edits are
    // dropped and no mark is due.
    if (loaded || saved || mode == Mode::kNamePrompt) on_disk_ = TrackTable;
    saved_notice_ = saved && !ViewOnly;
    // A load of a file that was not there before the key created it.
    new_file_notice_ = loaded && previous_.entries.count(DiskFileName()) == 0;
    CheckFrame();
    CheckStatusLine(mode);
    CheckChangedScreen(mode);
    CheckBuffers();
    CheckTable(loaded, mode);
    FollowCopy(mode);
    if (loaded) {
      baseline_ = TrackTable;
      tables_.assign(1, TrackTable);
      at_ = 0;
      const std::string bytes = FileBytes(FileName());
      loaded_size_ = bytes.size();
      if (bytes.size() < kTrackFileSize || bytes.compare(0, kTrackFileSize, TableImage()) != 0)
        Fail("the loaded table is not the file's first 976 bytes");
    }
    if (saved) CheckFileHoldsTable("after S");
    switch (mode) {
      case Mode::kGrid: CheckGrid(); break;
      case Mode::kCell: CheckCellEditor(); break;
      case Mode::kLinkPrompt: CheckPrompt(kLinkColumn, LinkPromptWidth()); break;
      case Mode::kNamePrompt: CheckPrompt(kNameColumn, 12); break;
      case Mode::kFindPrompt: CheckPrompt(kFindFieldColumn, kFindFieldWidth, kStatusRow); break;
      default: break;
    }
  }

  // The help opened: nothing but the table box and the status line (which repeats the help's
  // page keys) changed, and the cursor is hidden.
  void CheckHelpShown() {
    ++keys_checked_;
    if (LookOfCursorShape(Screen.cursor_shape) != CursorLook::kHidden)
      return Fail("the cursor shows over the help");
    if (std::memcmp(&TrackTable, &previous_.table, sizeof TrackTable) != 0)
      return Fail("the help changed the table");
    for (int row = 1; row <= kScreenRows; ++row)
      for (int column = 1; column <= kScreenColumns; ++column) {
        const bool box =
            row >= kHelpTopRow && row <= 24 && column >= kHelpLeftColumn && column <= 75;
        const bool status = row == kScreenRows;
        const bool clock = (row == 2 && column >= 37 && column <= 48) ||
                           (row == 3 && column >= 39 && column <= 46);
        if (!box && !status && !clock &&
            !SameCell(Screen.cells[row - 1][column - 1],
                      previous_.screen.cells[row - 1][column - 1]))
          return Fail("the help drew outside the table box, at column " + std::to_string(column) +
                      ", row " + std::to_string(row));
      }
  }

  // The key that closed the help did nothing else: all is as before the help opened, but for
  // the clock, which the grid may have brought up to date.
  void CheckHelpClosed(Mode mode) {
    ++keys_checked_;
    if (mode != previous_.mode) return Fail("the key that closed the help left its place");
    if (std::memcmp(&TrackTable, &previous_.table, sizeof TrackTable) != 0 ||
        std::memcmp(CellBuffers.edit_buffer, previous_.edit, sizeof previous_.edit) != 0 ||
        std::memcmp(CellBuffers.saved_buffer, previous_.saved, sizeof previous_.saved) != 0)
      return Fail("the help or the key that closed it changed the table or the edit");
    if (CurrentCell.column != previous_.cell.column || CurrentCell.row != previous_.cell.row)
      return Fail("the help or the key that closed it moved the highlight");
    if (Screen.cursor_column != previous_.screen.cursor_column ||
        Screen.cursor_row != previous_.screen.cursor_row ||
        Screen.cursor_shape != previous_.screen.cursor_shape)
      return Fail("the cursor is not back where it was, as it was, after the help");
    for (int row = 1; row <= kScreenRows; ++row)
      for (int column = 1; column <= kScreenColumns; ++column) {
        const bool clock = mode == Mode::kGrid && ((row == 2 && column >= 37 && column <= 48) ||
                                                   (row == 3 && column >= 39 && column <= 46));
        if (!clock && !SameCell(Screen.cells[row - 1][column - 1],
                                previous_.screen.cells[row - 1][column - 1]))
          return Fail("the screen is not back as it was after the help, at column " +
                      std::to_string(column) + ", row " + std::to_string(row));
      }
  }

  void CheckFrame() {
    for (int row = 0; row < kScreenRows; ++row)
      for (int column = 0; column < kScreenColumns; ++column) {
        // A link number of more than three digits is written in full over the ornaments.
        if (row == kPromptRow - 1 && column + 1 >= 74 && column + 1 <= 70 + widest_link_) continue;
        if (frame_mask_.at[row][column] &&
            !SameCell(Screen.cells[row][column], frame_.cells[row][column])) {
          std::ostringstream out;
          out << "the frame changed at column " << column + 1 << ", row " << row + 1 << ": "
              << Describe(Screen.cells[row][column]) << " instead of "
              << Describe(frame_.cells[row][column]);
          return Fail(out.str());
        }
      }
  }

  // What the status line says in each mode: the place's keys, or after S the name of the file
  // written (whether it is the right file is checked on its own), or after a load that created
  // the file its name, until the next key.
  PlaceWords ExpectedWords(Mode mode, bool modified) {
    if (mode == Mode::kGrid && (saved_notice_ || new_file_notice_)) {
      notice_ = (saved_notice_ ? "Saved " : "New file ") + DiskFileName();
      return PlaceWords{notice_, {}};
    }
    switch (mode) {
      case Mode::kCell: return WordsOf(Place::kCellEditor, ViewOnly);
      case Mode::kLinkPrompt: return WordsOf(Place::kLinkPrompt, ViewOnly, modified);
      case Mode::kNamePrompt: return WordsOf(Place::kNamePrompt, ViewOnly);
      case Mode::kFindPrompt: return WordsOf(Place::kFindPrompt, ViewOnly);
      default: return WordsOf(Place::kGrid, ViewOnly);
    }
  }

  // The status line, blue over all 80 columns: the keys of the place, with the mark after the
  // version while the table is not what is on disk.
  // After a find the status line may say what it found in place of the keys, in words the watcher
  // does not work out; the find prompt's field shows what is typed, in the prompts' colours.
  void CheckStatusLine(Mode mode) {
    const bool modified = std::memcmp(&TrackTable, &on_disk_, sizeof TrackTable) != 0;
    std::string expected(TextView(StatusLineText(QUORVAX_VERSION, ExpectedWords(mode, modified))));
    expected += "  ";
    if (modified) expected[kModifiedMarkColumn - 1] = static_cast<char>(kModifiedMark);
    std::string shown = ScreenGlyphs(1, kStatusRow, kScreenColumns);
    const auto in_field = [mode](int column) {
      return mode == Mode::kFindPrompt && column >= kFindFieldColumn &&
             column < kFindFieldColumn + kFindFieldWidth;
    };
    if (mode == Mode::kCell && InsertMode) expected.replace(kEditModeColumn - 1, 3, "INS");
    for (int column = 1; column <= kScreenColumns; ++column) {
      const ScreenCell& cell = Screen.cells[kStatusRow - 1][column - 1];
      if (in_field(column)) {
        shown[static_cast<std::size_t>(column - 1)] = ' ';
        continue;
      }
      if (cell.foreground != kLightCyan || cell.background != kBlue)
        return Fail("the status line is not light cyan on blue at column " +
                    std::to_string(column));
    }
    if (AfterFind(mode) && shown != expected) {
      const std::size_t words = static_cast<std::size_t>(kModifiedMarkColumn) + 1;
      if (shown.substr(0, words) != expected.substr(0, words))
        return Fail("the status line after a find does not begin with the version and mark");
      return;
    }
    if (shown != expected)
      return Fail(std::string("the status line shows \"") +
                  ScreenGlyphs(1, kStatusRow, kScreenColumns) + "\" instead of \"" + expected +
                  "\"");
  }

  // Where the last key may have changed the screen, from the mode before it and the mode now.
  // The status line is left to CheckStatusLine.
  Mask AllowedChanges(Mode mode) const {
    Mask allowed;
    allowed.Add(1, kStatusRow, kScreenColumns);
    const Mode before = previous_.mode;
    if (before == Mode::kNone || (mode == Mode::kNamePrompt && before != Mode::kNamePrompt)) {
      allowed.AddAll();  // the start, or a new pass: the screen is drawn afresh
      return allowed;
    }
    if (mode == Mode::kGrid) {  // the clock and today's date
      allowed.Add(37, 2, 48);
      allowed.Add(39, 3, 46);
    }
    if (before == Mode::kGrid || before == Mode::kCell)
      allowed.AddCell(previous_.cell.column, previous_.cell.row);
    if (mode == Mode::kGrid || mode == Mode::kCell)
      allowed.AddCell(CurrentCell.column, CurrentCell.row);
    // A move, or an undo or redo of one, draws the two rows whose entries changed places.
    if (before == Mode::kGrid && mode == Mode::kGrid &&
        (MoveStep(last_key_) != 0 || IsUndoOrRedo(before, mode, last_key_)))
      for (int row = std::max(1, CurrentCell.row - 1); row <= std::min(16, CurrentCell.row + 1);
           ++row)
        for (int column = 1; column <= 3; ++column) allowed.AddCell(column, row);
    if (before == Mode::kLinkPrompt || mode == Mode::kLinkPrompt)
      allowed.Add(kLinkColumn, 2, kLinkColumn + previous_.link_width - 1);
    if (before == Mode::kNamePrompt) allowed.Add(kNameColumn, 2, kNameColumn + 11);
    if (((before == Mode::kLinkPrompt || before == Mode::kNamePrompt) && mode == Mode::kGrid) ||
        loaded_by_find_) {
      allowed.AddAllCells();  // the table is drawn, then the header values
      allowed.Add(21, 2, 28);
      allowed.Add(kLinkColumn, 2, 70 + widest_link_);
      allowed.Add(21, 3, 36);
      allowed.Add(kLinkColumn, 3, 75);
    }
    return allowed;
  }

  void CheckChangedScreen(Mode mode) {
    const Mask allowed = AllowedChanges(mode);
    for (int row = 0; row < kScreenRows; ++row)
      for (int column = 0; column < kScreenColumns; ++column)
        if (!allowed.at[row][column] &&
            !SameCell(Screen.cells[row][column], previous_.screen.cells[row][column])) {
          std::ostringstream out;
          out << "a key wrote outside its cell or field, at column " << column + 1 << ", row "
              << row + 1 << ": " << Describe(previous_.screen.cells[row][column]) << " became "
              << Describe(Screen.cells[row][column]);
          return Fail(out.str());
        }
  }

  void CheckZeroAfterText(const unsigned char* bytes, int width, const std::string& what) {
    int i = 0;
    while (i < width && bytes[i] != 0) ++i;
    for (; i < width; ++i)
      if (bytes[i] != 0) return Fail(what + " holds a non-zero byte after its text");
  }

  void CheckBuffers() {
    CheckZeroAfterText(CellBuffers.edit_buffer, kEditBufferSize, "edit_buffer");
    CheckZeroAfterText(CellBuffers.saved_buffer, kEditBufferSize, "saved_buffer");
  }

  static bool IsKey(const std::vector<int>& key, int code) {
    return key.size() == 1 && key[0] == code;
  }
  static bool IsExtended(const std::vector<int>& key, int scan) {
    return key.size() == 2 && key[0] == kKeyExtended && key[1] == scan;
  }

  // The grid's copy, cut, paste and move keys.
  static bool IsCopy(const std::vector<int>& key) {
    return IsExtended(key, kScanCtrlIns) || IsExtended(key, kScanAlt6);
  }
  static bool IsCut(const std::vector<int>& key) {
    return IsExtended(key, kScanShiftDel) || IsKey(key, kKeyCtrlK);
  }
  static bool IsCopyPaste(const std::vector<int>& key) { return IsKey(key, kKeyCtrlU); }
  // -1 up, 1 down, 0 for any other key.
  static int MoveStep(const std::vector<int>& key) {
    return IsExtended(key, kScanCtrlUp) ? -1 : IsExtended(key, kScanCtrlDown) ? 1 : 0;
  }

  // The text a copy of the cell takes: a field's bytes up to its first zero, MH in decimal.
  static std::string CopiedText(const TrackEntry& entry, int column) {
    const EntryField field = FieldNumbered(column);
    if (!IsTextField(field)) return std::to_string(entry.mh);
    const unsigned char* bytes = FieldBytes(entry, field);
    int n = 0;
    while (n < FieldWidth(field) && bytes[n] != 0) ++n;
    return std::string(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(n));
  }

  // A text put into a cell as a paste or a cut does: its first bytes up to the width, or for MH
  // its first two digits as a number. As with an edit, a text equal to the one the cell shows
  // changes nothing, so the bytes after a field's end and an MH above 99 stay.
  static void PutText(TrackEntry& entry, int column, const std::string& text) {
    const EntryField field = FieldNumbered(column);
    const bool mh = !IsTextField(field);
    std::string kept;
    for (char c : text)
      if (!mh || (c >= '0' && c <= '9')) kept.push_back(c);
    kept = kept.substr(0, static_cast<std::size_t>(CellWidth(column)));
    const std::string shown =
        mh ? (entry.mh > 99 ? "##" : std::to_string(entry.mh)) : CopiedText(entry, column);
    if (kept == shown) return;
    if (mh)
      entry.mh = static_cast<std::uint8_t>(TypedMHValue(kept));
    else
      StoreFieldText(entry, field, kept);
  }

  // What a cut, a paste or a move in the grid makes of the table before it; false for any other
  // key, and for these keys where they do nothing (view mode, no copy yet, a move at the edge).
  bool GridCommandTable(TrackTableImage& table) const {
    if (previous_.mode != Mode::kGrid || ViewOnly) return false;
    const Cell cell = previous_.cell;
    TrackEntry& entry = table.entries[cell.row - 1];
    if (IsCut(last_key_)) {
      PutText(entry, cell.column, "");
      return true;
    }
    if (IsCopyPaste(last_key_) && copy_held_) {
      PutText(entry, cell.column, copy_);
      return true;
    }
    const int to = cell.row + MoveStep(last_key_);
    if (to == cell.row || to < 1 || to > 16) return false;
    std::swap(entry, table.entries[to - 1]);
    return true;
  }

  // The keys that leave the cell editor keeping its edit: F10 and Ctrl+A, and an extended key
  // whose scan code is 1, since the editor ends on the code 1 whichever key left it. (F9,
  // Ctrl+B and an extended key with scan code 2 drop the edit.)
  static bool AcceptsCellEdit(const std::vector<int>& key) {
    return IsExtended(key, kScanF10) || IsKey(key, kKeyCtrlA) || IsExtended(key, 1);
  }

  static bool IsPaste(const std::vector<int>& key) {
    return !key.empty() && key[0] == kScriptPasteStart;
  }

  // What a paste in the grid puts into the current cell: its first line of text, of printable
  // characters only, up to the 255 characters of a text; empty for a paste without text.
  static std::string PastedLine(const std::vector<int>& key) {
    std::string line;
    bool ended = false;
    for (std::size_t i = 1; i + 1 < key.size(); ++i) {
      const int code = key[i];
      if ((code == kKeyEnter || code == kLineFeed) && !line.empty()) ended = true;
      if (!ended && IsPrintableCharacter(code) && line.size() < 255)
        line.push_back(static_cast<char>(code));
    }
    return line;
  }

  // A paste in the grid changes the current cell's field as a put does (edit/cell_put.h): a text
  // field to the line's first characters, an MH to the number of the line's first two digits.
  void CheckGridPaste() {
    const bool same_table = std::memcmp(&TrackTable, &previous_.table, sizeof TrackTable) == 0;
    const std::string line = PastedLine(last_key_);
    TrackTableImage expected = previous_.table;
    TrackEntry& entry = expected.entries[previous_.cell.row - 1];
    if (!line.empty()) {
      const EntryField field = FieldNumbered(previous_.cell.column);
      if (IsTextField(field)) {
        StoreFieldText(entry, field, line);
      } else {
        std::string digits;
        for (char c : line)
          if (c >= '0' && c <= '9' && digits.size() < 2) digits.push_back(c);
        entry.mh = static_cast<std::uint8_t>(digits.empty() ? 0 : std::stoi(digits));
      }
    }
    if (std::memcmp(&TrackTable, &expected, sizeof TrackTable) != 0)
      return Fail("a paste in the grid did not put its first line into the current cell");
    if (CurrentCell.column != previous_.cell.column || CurrentCell.row != previous_.cell.row)
      return Fail("a paste in the grid moved the highlight");
    if (!same_table) RecordChange();
  }

  static bool IsUndoOrRedo(Mode before, Mode mode, const std::vector<int>& key) {
    if (before != Mode::kGrid || mode != Mode::kGrid) return false;
    for (int code : {'U', 'u', 'R', 'r'})
      if (IsKey(key, code)) return true;
    return false;
  }

  // U goes back to the table before the last change not undone, R forward to the one after the
  // last change undone; at either end nothing changes.
  void CheckUndoOrRedo() {
    if (tables_.empty()) return Fail("U or R in the grid before any table was loaded");
    const bool undo = IsKey(last_key_, 'U') || IsKey(last_key_, 'u');
    if (undo && at_ > 0) --at_;
    if (!undo && at_ + 1 < tables_.size()) ++at_;
    if (std::memcmp(&TrackTable, &tables_[at_], sizeof TrackTable) != 0)
      Fail(undo ? "U did not give back the table as it was before the change"
                : "R did not give back the table as it was after the change");
  }

  // A change after an undo leaves nothing to redo; a full history forgets its oldest table.
  void RecordChange() {
    tables_.resize(at_ + 1);
    tables_.push_back(TrackTable);
    if (tables_.size() > static_cast<std::size_t>(kHistoryCapacity) + 1)
      tables_.erase(tables_.begin());
    at_ = tables_.size() - 1;
  }

  // The table changes only where a cell editor's accepted edit is committed, and then to exactly
  // what the editor held; or by U and R.
  void CheckCommit(Mode mode) {
    if (IsUndoOrRedo(previous_.mode, mode, last_key_)) return CheckUndoOrRedo();
    if (previous_.mode == Mode::kGrid && IsPaste(last_key_)) return CheckGridPaste();
    const bool same_table = std::memcmp(&TrackTable, &previous_.table, sizeof TrackTable) == 0;
    if (TrackTableImage expected = previous_.table;
        mode == Mode::kGrid && GridCommandTable(expected)) {
      if (std::memcmp(&TrackTable, &expected, sizeof TrackTable) != 0)
        return Fail("a cut, paste or move did not leave the table it should");
      const int step = MoveStep(last_key_);
      if (step != 0 && CurrentCell.row != previous_.cell.row + step)
        return Fail("the highlight did not go with the moved entry");
      if (!same_table) RecordChange();
      return;
    }
    const bool left_editor = previous_.mode == Mode::kCell && mode == Mode::kGrid;
    const bool accepted = left_editor && AcceptsCellEdit(last_key_);
    const bool changed_text = std::memcmp(previous_.edit, previous_.saved, kEditBufferSize) != 0;
    if (!accepted || !changed_text) {
      if (!same_table) {
        Fail(left_editor ? "a cancelled or unchanged edit changed the table"
                         : "the table changed without an edit");
      }
      return;
    }
    TrackTableImage expected = previous_.table;
    TrackEntry& entry = expected.entries[previous_.cell.row - 1];
    int n = 0;
    while (n < kEditBufferSize && previous_.edit[n] != 0) ++n;
    const std::string text(reinterpret_cast<const char*>(previous_.edit),
                           static_cast<std::size_t>(n));
    if (const EntryField field = FieldNumbered(previous_.cell.column); IsTextField(field))
      StoreFieldText(entry, field, text);
    else
      entry.mh = static_cast<std::uint8_t>(TypedMHValue(text.substr(0, 2)));
    if (std::memcmp(&TrackTable, &expected, sizeof TrackTable) != 0)
      return Fail("the committed edit is not what the cell editor held");
    if (!same_table) RecordChange();
  }

  void CheckTable(bool loaded, Mode mode) {
    if (loaded || previous_.mode == Mode::kNone) return;
    if (mode == Mode::kNamePrompt && previous_.mode != Mode::kNamePrompt) return;  // a new pass
    CheckCommit(mode);
    // U and R change the cell they move the highlight to; a move, and the undo or redo of one,
    // change the whole entries of two neighbouring rows, one of them the highlight's.
    const bool undo_or_redo = IsUndoOrRedo(previous_.mode, mode, last_key_);
    const Cell changed = undo_or_redo ? CurrentCell : previous_.cell;
    const bool moved = previous_.mode == Mode::kGrid && mode == Mode::kGrid && !ViewOnly &&
                       (MoveStep(last_key_) != 0 || undo_or_redo);
    // The loaded bytes of an entry go with it when it moves, and may be anything there.
    if (const int upper = SwappedRow(previous_.table, TrackTable); moved && upper != 0)
      std::swap(baseline_.entries[upper - 1], baseline_.entries[upper]);
    for (int row = 1; row <= 16; ++row) {
      if (moved && std::abs(row - CurrentCell.row) <= 1) continue;  // checked whole before
      const TrackEntry& now = TrackTable.entries[row - 1];
      const TrackEntry& before = previous_.table.entries[row - 1];
      const TrackEntry& base = baseline_.entries[row - 1];
      const bool left_here = row == changed.row;
      for (int column = 1; column <= kGridColumns; ++column)
        if (FieldDiffers(now, before, column) && !(left_here && changed.column == column))
          return Fail("the table changed outside the cell that was left, in row " +
                      std::to_string(row));
      for (int column = 1; column <= kGridColumns; ++column) {
        const EntryField field = FieldNumbered(column);
        if (IsTextField(field) && FieldDiffers(now, base, column))
          CheckZeroAfterText(FieldBytes(now, field), FieldWidth(field),
                             "a committed " + std::string(FieldName(field)));
      }
      if (now.mh != base.mh && now.mh > 99)
        return Fail("the editor stored MH " + std::to_string(now.mh) + " in row " +
                    std::to_string(row));
    }
  }

  // Whether the field of the column holds other bytes in a than in b.
  static bool FieldDiffers(const TrackEntry& a, const TrackEntry& b, int column) {
    const EntryField field = FieldNumbered(column);
    return std::memcmp(FieldBytes(a, field), FieldBytes(b, field),
                       static_cast<std::size_t>(FieldWidth(field))) != 0;
  }

  // The upper of two neighbouring rows whose entries changed places, every other entry staying as
  // it was; 0 for any other change.
  static int SwappedRow(const TrackTableImage& before, const TrackTableImage& now) {
    auto same = [](const TrackEntry& a, const TrackEntry& b) {
      return std::memcmp(&a, &b, sizeof a) == 0;
    };
    int upper = 0;
    for (int row = 1; row <= 16; ++row) {
      if (same(before.entries[row - 1], now.entries[row - 1])) continue;
      if (upper != 0 && row == upper + 1) continue;
      if (upper != 0 || row == 16 || !same(before.entries[row - 1], now.entries[row]) ||
          !same(before.entries[row], now.entries[row - 1]))
        return 0;
      upper = row;
    }
    return upper;
  }

  // A copy or a cut in the grid takes the text of the cell it was made in; a cut in view mode
  // does nothing.
  void FollowCopy(Mode mode) {
    if (previous_.mode != Mode::kGrid || mode != Mode::kGrid) return;
    if (!IsCopy(last_key_) && !(IsCut(last_key_) && !ViewOnly)) return;
    copy_ = CopiedText(previous_.table.entries[previous_.cell.row - 1], previous_.cell.column);
    copy_held_ = true;
  }

  void CheckGrid() {
    if (CurrentCell.column < 1 || CurrentCell.column > 3 || CurrentCell.row < 1 ||
        CurrentCell.row > 16)
      return Fail("CurrentCell is outside the grid");
    for (int row = 1; row <= 16; ++row)
      for (int column = 1; column <= 3; ++column) {
        const bool current = column == CurrentCell.column && row == CurrentCell.row;
        const int x0 = CellScreenColumn(column);
        const int width = CellWidth(column);
        for (int i = 0; i < width; ++i) {
          const ScreenCell& cell = Screen.cells[CellScreenRow(row) - 1][x0 + i - 1];
          if (cell.foreground != kWhite || cell.background != (current ? kRed : kBlack))
            return Fail("cell (" + std::to_string(column) + ", " + std::to_string(row) +
                        ") has the wrong colours" + (current ? " for the current cell" : ""));
        }
        const std::string shown = ScreenGlyphs(x0, CellScreenRow(row), width);
        const std::string expected = FieldGlyphs(TrackTable.entries[row - 1], column);
        if (shown == expected) continue;
        // An MH cell shows what was typed into it until it is next selected.
        if (column == 3 && !current) {
          const std::string typed = shown.substr(0, shown.find(static_cast<char>(kShade)));
          const bool shaded_after =
              shown.find_first_not_of(static_cast<char>(kShade), typed.size()) == std::string::npos;
          if (shaded_after && TypedMHValue(typed) == TrackTable.entries[row - 1].mh) continue;
        }
        return Fail("cell (" + std::to_string(column) + ", " + std::to_string(row) +
                    ") does not show its field");
      }
  }

  void CheckCellEditor() {
    const int column = CurrentCell.column;
    const int width = CellWidth(column);
    const int x0 = CellScreenColumn(column);
    if (Screen.cursor_row != CellScreenRow(CurrentCell.row) || Screen.cursor_column < x0 ||
        Screen.cursor_column >= x0 + width)
      return Fail("the cell editor's cursor left the current cell");
    int n = 0;
    while (n < kEditBufferSize && CellBuffers.edit_buffer[n] != 0) ++n;
    const int p = Screen.cursor_column - x0 + 1;
    if (n > width) return Fail("the cell's text is longer than the cell");
    if (p > std::min(n + 1, width))
      return Fail("the cursor stands beyond the position after the text");
    const CursorLook look = LookOfCursorShape(Screen.cursor_shape);
    if (look != (InsertMode ? CursorLook::kInsert : CursorLook::kOverwrite))
      return Fail(std::string("the cursor's shape does not show ") +
                  (InsertMode ? "insert" : "overwrite") + " mode");
    for (int i = width; i < kEditBufferSize; ++i)
      if (CellBuffers.edit_buffer[i] != 0)
        return Fail("edit_buffer holds bytes beyond the cell's width");
    const bool reply = FieldNumbered(column) == EntryField::kReplyString;
    std::string expected;
    for (int i = 0; i < n; ++i)
      expected.push_back(static_cast<char>(
          reply && CellBuffers.edit_buffer[i] == 13 ? 174 : CellBuffers.edit_buffer[i]));
    expected.resize(static_cast<std::size_t>(width), static_cast<char>(kShade));
    if (ScreenGlyphs(x0, CellScreenRow(CurrentCell.row), width) != expected)
      return Fail("the cell does not show edit_buffer followed by shading");
    for (int i = 0; i < width; ++i) {
      const ScreenCell& cell = Screen.cells[CellScreenRow(CurrentCell.row) - 1][x0 + i - 1];
      if (cell.foreground != kWhite || cell.background != kRed)
        return Fail("the cell being edited is not white on red");
    }
  }

  void CheckPrompt(int x0, int width, int row = kPromptRow) {
    const std::string shown = ScreenGlyphs(x0, row, width);
    const std::size_t first_shade = shown.find(static_cast<char>(kShade));
    const int n = first_shade == std::string::npos ? width : static_cast<int>(first_shade);
    if (shown.find_first_not_of(static_cast<char>(kShade), static_cast<std::size_t>(n)) !=
        std::string::npos)
      return Fail("the prompt shows text after its shading");
    for (int i = 0; i < n; ++i)
      if (static_cast<unsigned char>(shown[i]) < 32 || static_cast<unsigned char>(shown[i]) > 126)
        return Fail("the prompt shows a character that cannot be typed into it");
    const int p = Screen.cursor_column - x0 + 1;
    if (p < 1 || p > std::min(n + 1, width)) return Fail("the prompt's cursor is beyond its text");
  }

  ConsoleScreen frame_;
  Mask frame_mask_;
  Snapshot previous_;
  TrackTableImage baseline_{};
  TrackTableImage on_disk_{};  // the table as loaded or last saved, or while no pass has one
  std::size_t loaded_size_ = 0;
  // The table after the load and after each change since, oldest first; at_ is the one the
  // table stands at, those after it were undone.
  std::vector<TrackTableImage> tables_;
  std::size_t at_ = 0;
  std::vector<int> last_key_;
  int widest_link_ = 2;
  bool saved_notice_ = false;     // S saved in the grid: the status line names the file
  bool new_file_notice_ = false;  // the key created the file loaded: the status line names it
  bool loaded_by_find_ = false;   // the last key was a find that loaded another link
  bool copy_held_ = false;        // the text a paste puts into a cell, once a copy was made
  std::string copy_;
  std::string notice_;
  bool draining_ = false;
  int drained_ = 0;  // ending keys given since the session began to end
  static constexpr int kMostEndingKeys = 100;
  bool in_help_ = false;  // the key given last closes the help
  int keys_checked_ = 0;
  std::string problem_;
};

}  // namespace watch
