/*
 * Compares a region of the in-memory screen with readable fixture text, and writes a region out in
 * the same form. Text is split into sections by ParseScreenFixture, turned into expected cells one
 * row at a time by ExpectedRow, and held against the live screen by ScreenMatches. A fixture that
 * cannot be used carries its reason in the problem field, which survives cropping and ends up as
 * the message of the failed assertion. Glyphs are handled as code points and colours as single
 * letters, so the two are measured and cut differently.
 */
#include "tests/support/screen_fixture.h"

#include <fstream>
#include <map>
#include <sstream>

#include "app/driver.h"
#include "console/services/command_line.h"
#include "tests/support/harness.h"
#include "version.h"

namespace {

// Splits UTF-8 text into its code points; malformed bytes come out as U+FFFD.
std::vector<char32_t> CodePoints(const std::string& text) {
  std::vector<char32_t> points;
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    // The high bits of the lead byte tell how many continuation bytes follow; -1 marks a byte that
    // cannot start a character.
    const int extra = lead < 0x80           ? 0
                      : (lead >> 5) == 0x06 ? 1
                      : (lead >> 4) == 0x0E ? 2
                      : (lead >> 3) == 0x1E ? 3
                                            : -1;
    // A sequence cut off by the end of the text is treated like a bad lead byte. Only one byte is
    // skipped, so decoding goes on with the very next one.
    if (extra < 0 || i + static_cast<std::size_t>(extra) >= text.size()) {
      points.push_back(0xFFFD);
      ++i;
      continue;
    }
    // The mask keeps the payload bits of the lead byte. For the bytes E2 95 94, the lead gives 2,
    // the next byte makes it 0x95, and the last makes it 0x2554, the corner ╔.
    char32_t point = extra == 0 ? lead : lead & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) point = (point << 6) | (text[i + k] & 0x3F);
    points.push_back(point);
    i += static_cast<std::size_t>(extra) + 1;
  }
  return points;
}

char32_t GlyphCodePoint(unsigned char glyph) {
  // Goes through the same conversion that prints the screen, so a fixture copied from printed
  // output maps back by the same table.
  return CodePoints(Cp437ToUtf8(std::string(1, static_cast<char>(glyph))))[0];
}

// Code point to code page 437 byte. Byte 0 and byte 32 both look like a blank; a blank in a
// fixture means byte 32.
const std::map<char32_t, unsigned char>& Cp437Bytes() {
  // Built on the first call and kept for the rest of the run, as each glyph of each fixture row is
  // looked up here.
  static const std::map<char32_t, unsigned char> bytes = [] {
    std::map<char32_t, unsigned char> table;
    // Bytes go in ascending order and a later one replaces an earlier one with the same code
    // point, which is how 32 wins over 0 for the blank.
    for (int byte = 0; byte < 256; ++byte)
      table[GlyphCodePoint(static_cast<unsigned char>(byte))] = static_cast<unsigned char>(byte);
    return table;
  }();
  return bytes;
}

std::string GlyphText(unsigned char glyph) {
  return Cp437ToUtf8(std::string(1, static_cast<char>(glyph)));
}

char ColourLetter(int colour) {
  // Masking with 15 keeps the index inside the sixteen letters: a value of 17 would show as 1.
  return "0123456789abcdef"[colour & 15];
}

int ColourValue(char letter) {
  if (letter >= '0' && letter <= '9') return letter - '0';
  if (letter >= 'a' && letter <= 'f') return letter - 'a' + 10;
  return -1;
}

std::string DescribeCell(unsigned char glyph, int foreground, int background) {
  std::ostringstream out;
  out << "'" << GlyphText(glyph) << "' (byte " << static_cast<int>(glyph) << ") fg "
      << (foreground < 0 ? '?' : ColourLetter(foreground)) << " bg "
      << (background < 0 ? '?' : ColourLetter(background));
  return out.str();
}

// The defaults ask for nothing: a cell left as it is here matches whatever is on the screen.
// ExpectedRow switches on the glyph and colour checks for the sections that the fixture has.
struct ExpectedCell {
  unsigned char glyph = ' ';
  bool check_glyph = false;
  int foreground = -1;  // -1: any
  int background = -1;
};

// Reads the expected cells of one region row; returns a problem, or empty.
std::string ExpectedRow(const ScreenFixture& fixture, int index, int width,
                        std::vector<ExpectedCell>& cells) {
  // The caller reuses one vector for all rows, so what the row before expected has to be wiped
  // first.
  cells.assign(static_cast<std::size_t>(width), ExpectedCell{});
  const std::string row_name = "fixture row " + std::to_string(index + 1);
  if (!fixture.glyphs.empty()) {
    // The index is not checked here; ScreenMatches has already made sure that a section that is
    // present has one line per row of the region.
    const std::vector<char32_t> points = CodePoints(fixture.glyphs[index]);
    // Width is counted in code points, not bytes: a box-drawing character takes three bytes in
    // UTF-8 but fills one cell.
    if (static_cast<int>(points.size()) > width)
      return row_name + " has " + std::to_string(points.size()) + " glyphs, the region is " +
             std::to_string(width) + " wide";
    for (int column = 0; column < width; ++column) {
      const char32_t point = column < static_cast<int>(points.size()) ? points[column] : U' ';
      const auto found = Cp437Bytes().find(point);
      if (found == Cp437Bytes().end())
        return row_name + " column " + std::to_string(column + 1) +
               " holds a character that is not a code page 437 glyph";
      cells[column].glyph = found->second;
      cells[column].check_glyph = true;
    }
  }
  // Lets one loop read both colour sections: the member pointer says which colour of the cell to
  // fill, and the limit is the highest number the section accepts.
  struct Grid {
    const std::vector<std::string>* lines;
    const char* name;
    int limit;
    int ExpectedCell::*field;
  };
  const Grid grids[] = {{&fixture.foreground, "foreground", 15, &ExpectedCell::foreground},
                        {&fixture.background, "background", 7, &ExpectedCell::background}};
  for (const Grid& grid : grids) {
    if (grid.lines->empty()) continue;
    const std::string& line = (*grid.lines)[index];
    if (static_cast<int>(line.size()) != width)
      return std::string(grid.name) + " " + row_name + " has " + std::to_string(line.size()) +
             " letters, the region is " + std::to_string(width) + " wide";
    for (int column = 0; column < width; ++column) {
      // The cell keeps its -1, so this colour is not compared.
      if (line[column] == '?') continue;
      const int value = ColourValue(line[column]);
      if (value < 0 || value > grid.limit)
        return std::string(grid.name) + " " + row_name + " column " + std::to_string(column + 1) +
               " holds '" + line[column] + "'";
      cells[column].*grid.field = value;
    }
  }
  return "";
}

std::string RegionRowText(const ScreenRegion& region, int row) {
  return RowText(row, region.first_column, region.last_column);
}

std::string RegionColours(const ScreenRegion& region, int row, bool foreground) {
  std::string letters;
  for (int column = region.first_column; column <= region.last_column; ++column) {
    const ScreenCell& cell = CellAt(column, row);
    letters.push_back(ColourLetter(foreground ? cell.foreground : cell.background));
  }
  return letters;
}

// The status line's "Quorvax v#.#" with the version of the build in place of "#.#".
std::string WithVersion(std::string text) {
  const std::string mark = "Quorvax v#.#";
  // The search resumes where the replacement was made, so further marks in the text are replaced
  // too. The version macro must be a string literal, as it is joined to the text at compile time.
  for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at))
    text.replace(at, mark.size(), "Quorvax v" QUORVAX_VERSION);
  return text;
}

}  // namespace

ScreenFixture ParseScreenFixture(const std::string& text) {
  ScreenFixture fixture;
  // Stays null until the first heading, which is how leading comment lines are dropped. After
  // that, each line that is not a heading is a row, even an empty one.
  std::vector<std::string>* section = nullptr;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    // getline leaves the carriage return of a CRLF line in place; it would hide a heading and make
    // a colour line one letter too wide.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line == "[glyphs]") {
      section = &fixture.glyphs;
    } else if (line == "[foreground]") {
      section = &fixture.foreground;
    } else if (line == "[background]") {
      section = &fixture.background;
    } else if (section != nullptr) {
      section->push_back(line);
    }
  }
  // Headings without any lines below them end up here as well, since only the rows are looked at.
  if (fixture.glyphs.empty() && fixture.foreground.empty() && fixture.background.empty())
    fixture.problem = "the fixture has no [glyphs], [foreground] or [background] section";
  return fixture;
}

ScreenFixture LoadScreenFixture(const std::string& name) {
  const std::string path = std::string(QUORVAX_SOURCE_DIR) + "/tests/fixtures/" + name;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    ScreenFixture missing;
    missing.problem = "cannot read " + path;
    return missing;
  }
  std::ostringstream text;
  text << in.rdbuf();
  // The version is filled in only for fixtures read from a file; text given straight to
  // ParseScreenFixture is taken as it stands.
  ScreenFixture fixture = ParseScreenFixture(WithVersion(text.str()));
  if (!fixture.problem.empty()) fixture.problem = path + ": " + fixture.problem;
  return fixture;
}

ScreenFixture CropScreenFixture(const ScreenFixture& whole, const ScreenRegion& region) {
  ScreenFixture part;
  part.problem = whole.problem;
  // Columns are 1-based and string positions 0-based: for columns 37 to 48, first is 36 and width
  // is 12.
  const int first = region.first_column - 1;
  const int width = region.last_column - region.first_column + 1;
  for (int row = region.first_row; row <= region.last_row; ++row) {
    const std::size_t index = static_cast<std::size_t>(row - 1);
    if (index < whole.glyphs.size()) {
      std::vector<char32_t> points = CodePoints(whole.glyphs[index]);
      // Trailing blanks may be missing from a glyph line, so it is padded to the full screen width
      // before cutting. A region inside the screen then never indexes past the end.
      points.resize(static_cast<std::size_t>(kScreenColumns) > points.size()
                        ? static_cast<std::size_t>(kScreenColumns)
                        : points.size(),
                    U' ');
      std::string line;
      for (int column = first; column < first + width; ++column) AppendUtf8(line, points[column]);
      part.glyphs.push_back(line);
    }
    // A line too short for the region comes out short, and ScreenMatches says so.
    const auto cut = [&](const std::string& line) {
      // The length test also keeps substr from throwing when the line ends before the region
      // starts.
      return static_cast<int>(line.size()) > first ? line.substr(first, width) : std::string();
    };
    if (index < whole.foreground.size()) part.foreground.push_back(cut(whole.foreground[index]));
    if (index < whole.background.size()) part.background.push_back(cut(whole.background[index]));
  }
  return part;
}

::testing::AssertionResult ScreenMatches(const ScreenFixture& expected,
                                         const ScreenRegion& region) {
  if (!expected.problem.empty()) return ::testing::AssertionFailure() << expected.problem;
  // CellAt does no bounds check, so the region has to be proved to lie on the screen before a cell
  // is read.
  if (region.first_column < 1 || region.last_column > kScreenColumns ||
      region.first_column > region.last_column || region.first_row < 1 ||
      region.last_row > kScreenRows || region.first_row > region.last_row)
    return ::testing::AssertionFailure() << "the region lies outside the screen";
  const int width = region.last_column - region.first_column + 1;
  const int height = region.last_row - region.first_row + 1;
  const std::pair<const std::vector<std::string>*, const char*> sections[] = {
      {&expected.glyphs, "[glyphs]"},
      {&expected.foreground, "[foreground]"},
      {&expected.background, "[background]"}};
  for (const auto& [lines, name] : sections) {
    // Must come before the row loop, which indexes each section that is present by row number.
    if (!lines->empty() && static_cast<int>(lines->size()) != height)
      return ::testing::AssertionFailure() << "the fixture's " << name << " section has "
                                           << lines->size() << " rows, the region " << height;
  }

  int differing = 0;
  std::ostringstream first;
  std::vector<ExpectedCell> cells;
  for (int index = 0; index < height; ++index) {
    // A malformed row ends the comparison with its own message, even if cells in earlier rows
    // already differed.
    const std::string problem = ExpectedRow(expected, index, width, cells);
    if (!problem.empty()) return ::testing::AssertionFailure() << problem;
    const int row = region.first_row + index;
    for (int offset = 0; offset < width; ++offset) {
      const int column = region.first_column + offset;
      const ExpectedCell& want = cells[offset];
      const ScreenCell& have = CellAt(column, row);
      const bool same = (!want.check_glyph || want.glyph == have.glyph) &&
                        (want.foreground < 0 || want.foreground == have.foreground) &&
                        (want.background < 0 || want.background == have.background);
      if (same) continue;
      // Each differing cell is counted, but only the first one is described, so the message stays
      // short when a whole screen is off.
      if (differing++ > 0) continue;
      first << "first difference at column " << column << ", row " << row << ":\n"
            << "  expected " << DescribeCell(want.glyph, want.foreground, want.background)
            << "\n  found    " << DescribeCell(have.glyph, have.foreground, have.background)
            << "\n";
      const auto show = [&](const char* what, bool given, const std::string& want,
                            const std::string& found) {
        if (!given) return;
        first << "  row " << row << " " << what << " expected: [" << want << "]\n"
              << "  row " << row << " " << what << " found:    [" << found << "]\n";
      };
      std::string padded;  // the expected glyphs with the blanks a fixture may leave out
      for (const ExpectedCell& cell : cells) padded += GlyphText(cell.glyph);
      show("glyphs", !expected.glyphs.empty(), padded, RegionRowText(region, row));
      // The arguments are evaluated before show can return, so a section that was left out must
      // not be indexed here.
      show("foreground", !expected.foreground.empty(),
           expected.foreground.empty() ? "" : expected.foreground[index],
           RegionColours(region, row, true));
      show("background", !expected.background.empty(),
           expected.background.empty() ? "" : expected.background[index],
           RegionColours(region, row, false));
    }
  }
  if (differing == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << first.str() << "  " << differing << " cell(s) differ in columns " << region.first_column
         << "-" << region.last_column << ", rows " << region.first_row << "-" << region.last_row;
}

std::string ScreenAsFixture(const ScreenRegion& region) {
  // Colours are written as actual values, never as ?, so a cell whose colour may vary has to be
  // loosened by hand in the saved fixture.
  std::string text = "[glyphs]\n";
  for (int row = region.first_row; row <= region.last_row; ++row)
    text += RegionRowText(region, row) + "\n";
  text += "[foreground]\n";
  for (int row = region.first_row; row <= region.last_row; ++row)
    text += RegionColours(region, row, true) + "\n";
  text += "[background]\n";
  for (int row = region.first_row; row <= region.last_row; ++row)
    text += RegionColours(region, row, false) + "\n";
  return text;
}

ProgramEnded RunWatchedSession(const std::string& argument, const std::vector<int>& keys,
                               std::function<void(int keys_read)> before_key,
                               const MemoryConsoleSetup& setup) {
  // The hook comes before the setup here but after it in RunSession, so a caller can give a hook
  // without spelling out a setup.
  return RunSession(argument, keys, setup, std::move(before_key));
}
