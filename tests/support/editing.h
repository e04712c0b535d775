// Helpers for the editing tests: expected cell contents written as readable patterns, the edit
// buffers and the table as byte strings, finding the highlighted grid cell, and the names a run
// leaves in the working directory.
#pragma once

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <set>
#include <string>
#include <vector>

#include "console/memory/memory.h"
#include "console/screen.h"

// A pattern of expected glyphs: '_' stands for the shade character 176, every other character
// for itself.
std::string Glyphs(const std::string& pattern);

// text followed by zero bytes up to size bytes, as a buffer or field holds it.
std::string ZeroPadded(const std::string& text, std::size_t size = 40);

// All 40 bytes of CellBuffers.edit_buffer or CellBuffers.saved_buffer.
std::string EditBufferBytes();
std::string SavedBufferBytes();

// The TrackTable as its 976-byte file image, and setting it from one.
std::string TableBytes();
void SetTableBytes(const std::string& image);

// A copy of a 976-byte image with one field changed (PutField, PutMH of harness.h).
std::string WithField(std::string image, int entry, int field, const std::string& text);
std::string WithMH(std::string image, int entry, unsigned char mh);

// The glyphs of a grid cell (column 1-3, row 1-16) over its whole width.
std::string CellGlyphs(int column, int row);

struct GridCell {
  int column = 0;
  int row = 0;
  bool operator==(const GridCell&) const = default;
};
std::ostream& operator<<(std::ostream& out, const GridCell& cell);

// The one grid cell drawn white on red; column 0 when no cell or more than one is.
GridCell HighlightedCell(const ConsoleScreen& screen = Screen);

// The status line's columns 1-78 as a test expects them: " Quorvax v" and the build's version, the
// mark or a blank, a blank, then the words; blanks fill the rest.
std::string ExpectedStatusLine(const std::string& words, bool marked = false);
// The status line's columns 1-78 as the screen shows them, to compare with ExpectedStatusLine.
std::string StatusLineBytes(const ConsoleScreen& screen);
// Whether the status line shows the mark of edits not yet saved.
bool MarkShown(const ConsoleScreen& screen);
// The words of the status lines: the grid's, the grid's in view mode, the cell editor's, the name
// prompt's.
extern const std::string kGridWords, kViewGridWords, kCellEditorWords, kNamePromptWords;

// The glyphs of a screen row, columns first..last.
std::string ScreenRowBytes(const ConsoleScreen& screen, int row, int first = 1,
                           int last = kScreenColumns);

// The names of the working directory's entries.
std::set<std::string> DirectoryNames();

// A whole-program run with a copy of the screen as it was before each key was read:
// before_key[i] is the screen that key i (0-based, counting both codes of an extended key) met.
struct RecordedSession {
  ProgramEnded ended;
  std::vector<ConsoleScreen> before_key;
  int keys_left = 0;  // scripted keys the program never read
};
// As RunSession; also_before_key, when given, runs before each key after the screen is copied.
RecordedSession RecordSession(const std::string& argument, const std::vector<int>& keys,
                              const std::function<void(int keys_read)>& also_before_key = nullptr,
                              const MemoryConsoleSetup& setup = {});

// Queues the keys and runs an editing procedure on the memory console; a run that reads past
// its keys is reported as a test failure instead of escaping as an exception.
void RunWithKeys(const std::vector<int>& keys, const std::function<void()>& run);
