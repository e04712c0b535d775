/*
 * Gives tests both sides of a comparison: expected glyphs, status lines and file images built from
 * plain text, and the actual bytes read back from the globals Screen, CellBuffers and TrackTable.
 * Those globals hold only the latest state, so RecordSession copies the screen before each
 * scripted key and the readers that take a ConsoleScreen work on such copies too. RunWithKeys
 * drives a single procedure, RecordSession a whole program run.
 */
#include "tests/support/editing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <ostream>

#include "console/memory/memory.h"
#include "console/screen.h"
#include "edit/select.h"
#include "screen/frame.h"
#include "screen/layout.h"
#include "tests/support/harness.h"
#include "track/table.h"
#include "version.h"

std::string Glyphs(const std::string& pattern) {
  std::string glyphs = pattern;
  for (char& c : glyphs)
    if (c == '_') c = static_cast<char>(176);
  return glyphs;
}

// Text longer than size is cut to it without a failure.
std::string ZeroPadded(const std::string& text, std::size_t size) {
  std::string bytes = text;
  bytes.resize(size, '\0');
  return bytes;
}

const std::string kGridWords = "Enter edit  S save  L link  F9 open  F10 save & quit  Esc quit";
const std::string kViewGridWords = "READ-ONLY  Enter edit  L link  F9 open  F10 quit  Esc quit";
// « and ←: the glyphs of a typed Enter and Esc.
const std::string kCellEditorWords =
    "OVR  F10 keep  F9 drop  Ins INS/OVR  Enter as \xAE  Esc as \x1B";

const std::string kNamePromptWords = "Type a track file name  Enter open/create  Esc quit";

// With version 1.10 the prefix takes 10 + 4 + 2 columns and the 62 of kGridWords fill the 78
// exactly. Shorter lines are padded; longer ones are cut at column 78, even inside a word.
std::string ExpectedStatusLine(const std::string& words, bool marked) {
  std::string line =
      std::string(" Quorvax v") + QUORVAX_VERSION + (marked ? "*" : " ") + " " + words;
  line.resize(78, ' ');
  return line;
}

std::string StatusLineBytes(const ConsoleScreen& screen) {
  return ScreenRowBytes(screen, kStatusRow, 1, 78);
}

bool MarkShown(const ConsoleScreen& screen) {
  return screen.cells[kStatusRow - 1][kModifiedMarkColumn - 1].glyph == kModifiedMark;
}

std::string EditBufferBytes() {
  // The explicit length keeps the zero bytes, which would otherwise end the string early.
  return std::string(reinterpret_cast<const char*>(CellBuffers.edit_buffer), kEditBufferSize);
}

std::string SavedBufferBytes() {
  return std::string(reinterpret_cast<const char*>(CellBuffers.saved_buffer), kEditBufferSize);
}

std::string TableBytes() {
  return std::string(reinterpret_cast<const char*>(&TrackTable), sizeof TrackTable);
}

// ASSERT_EQ leaves only this function: on a wrong size the table stays as it was and the caller
// runs on.
void SetTableBytes(const std::string& image) {
  ASSERT_EQ(image.size(), sizeof TrackTable);
  std::memcpy(&TrackTable, image.data(), sizeof TrackTable);
}

std::string WithField(std::string image, int entry, int field, const std::string& text) {
  PutField(image, entry, field, text);
  return image;
}

std::string WithMH(std::string image, int entry, unsigned char mh) {
  PutMH(image, entry, mh);
  return image;
}

// Reads the live Screen. Grid row 1 is screen row 8, so index 7, hence row + 6.
std::string CellGlyphs(int column, int row) {
  std::string glyphs;
  for (int i = 0; i < CellWidth(column); ++i)
    glyphs.push_back(
        static_cast<char>(Screen.cells[row + 6][CellScreenColumn(column) + i - 1].glyph));
  return glyphs;
}

std::ostream& operator<<(std::ostream& out, const GridCell& cell) {
  return out << "(column " << cell.column << ", row " << cell.row << ")";
}

GridCell HighlightedCell(const ConsoleScreen& screen) {
  GridCell found;
  int count = 0;
  for (int row = 1; row <= 16; ++row) {
    for (int column = 1; column <= 3; ++column) {
      // Only a cell's first character is tested for the highlight colours.
      const ScreenCell& first = screen.cells[row + 6][CellScreenColumn(column) - 1];
      if (first.foreground == kWhite && first.background == kRed) {
        found = GridCell{column, row};
        ++count;
      }
    }
  }
  return count == 1 ? found : GridCell{};
}

void RunWithKeys(const std::vector<int>& keys, const std::function<void()>& run) {
  QueueKeys(keys);
  try {
    run();
  } catch (const ProgramEnded& ended) {
    ADD_FAILURE() << "the run ended: " << ended.message;
  }
  // Also reached after a caught ProgramEnded, so one run can report both failures.
  EXPECT_EQ(KeysPending(), 0) << "keys left unread";
}

std::string ScreenRowBytes(const ConsoleScreen& screen, int row, int first, int last) {
  std::string bytes;
  for (int column = first; column <= last; ++column)
    bytes.push_back(static_cast<char>(screen.cells[row - 1][column - 1].glyph));
  return bytes;
}

// The set makes comparisons independent of the order in which the directory is listed.
std::set<std::string> DirectoryNames() {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator("."))
    names.insert(entry.path().filename().string());
  return names;
}

RecordedSession RecordSession(const std::string& argument, const std::vector<int>& keys,
                              const std::function<void(int keys_read)>& also_before_key,
                              const MemoryConsoleSetup& setup) {
  RecordedSession session;
  session.ended = RunSession(argument, keys, setup, [&](int keys_read) {
    // A read past the last key adds no copy. The copy precedes also_before_key, so a change that
    // callback makes to Screen before key 3 can first show in before_key[4].
    if (keys_read < static_cast<int>(keys.size())) session.before_key.push_back(Screen);
    if (also_before_key) also_before_key(keys_read);
  });
  session.keys_left = KeysPending();
  // The lambda refers to locals of this call, so it must not stay installed after the return.
  SetBeforeKeyHook(nullptr);
  return session;
}
