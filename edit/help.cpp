#include "edit/help.h"

#include <string_view>

#include "console/backend.h"
#include "console/keys.h"
#include "console/screen.h"
#include "console/services/command_line.h"
#include "screen/cursor.h"
#include "screen/layout.h"

namespace {

// The help covers the table box exactly: rows 5-24, columns 6-75. Inside, a key column and the
// text of each key, wrapped at word ends; the title stands in the top line and the closing words
// in the bottom one.
constexpr int kKeyColumn = kTableLeftColumn + 2;
constexpr int kKeyWidth = 16;
constexpr int kTextColumn = kKeyColumn + kKeyWidth;
constexpr int kTextWidth = kTableRightColumn - 1 - kTextColumn;  // a blank before the border
constexpr int kFirstRow = kTableTopRow + 2;                      // after a blank row
constexpr int kLastRow = kTableBottomRow - 1;

struct HelpLine {
  std::string_view keys;
  std::string_view text;
};

// After the keys of every place.
constexpr HelpLine kStatusAndManual[] = {
    {"", ""},
    {"*", "on the status line: the table has edits not saved"},
    {"READ-ONLY", "on the status line: shown with -R, never written"},
    {"Text form", "quorvax --dump FILE prints the table as text;"},
    {"", "quorvax --import TEXT FILE writes it back"},
    {"Manual", "man quorvax; quorvax --help"},
};
constexpr int kStatusAndManualRows = static_cast<int>(std::size(kStatusAndManual));

std::string_view TitleOf(Place place) {
  switch (place) {
    case Place::kCellEditor: return " Keys in a cell ";
    case Place::kNamePrompt: return " Keys at the name prompt ";
    case Place::kLinkPrompt: return " Keys at the link prompt ";
    case Place::kGrid: break;
  }
  return ViewOnly ? " Keys in the grid of a file shown read-only " : " Keys in the grid ";
}

constexpr unsigned char kHorizontal = 205, kVertical = 186;
constexpr unsigned char kTopLeft = 201, kTopRight = 187, kBottomLeft = 200, kBottomRight = 188;

// A line of the box's border with words in its middle.
void BorderLine(int row, unsigned char left, unsigned char right, std::string_view words) {
  const int inside = kTableRightColumn - kTableLeftColumn - 1;
  SetForeground(kLightCyan);
  GotoXY(kTableLeftColumn, row);
  WriteGlyph(left);
  for (int column = kTableLeftColumn + 1; column < kTableRightColumn; ++column)
    WriteGlyph(kHorizontal);
  WriteGlyph(right);
  SetForeground(kYellow);
  GotoXY(kTableLeftColumn + 1 + (inside - static_cast<int>(words.size())) / 2, row);
  WriteGlyphs(words);
}

void ClearInside(int row) {
  SetForeground(kLightCyan);
  GotoXY(kTableLeftColumn, row);
  WriteGlyph(kVertical);
  for (int column = kTableLeftColumn + 1; column < kTableRightColumn; ++column) WriteGlyph(' ');
  WriteGlyph(kVertical);
}

// The first line of a text that fits the text column, ending at a blank where it must break.
std::string_view FirstLine(std::string_view text) {
  if (text.size() <= kTextWidth) return text;
  const std::size_t blank = text.rfind(' ', kTextWidth);
  return text.substr(0, blank == std::string_view::npos ? kTextWidth : blank);
}

// Draws a key and its text from the row on, as many rows as the text needs while rows are left
// above last_row; returns the row after it.
int DrawKey(int row, int last_row, std::string_view keys, std::string_view text) {
  SetForeground(kYellow);
  GotoXY(kKeyColumn, row);
  WriteGlyphs(keys);
  SetForeground(kWhite);
  do {
    const std::string_view line = FirstLine(text);
    GotoXY(kTextColumn, row++);
    WriteGlyphs(line);
    text.remove_prefix(line.size());
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  } while (!text.empty() && row <= last_row);
  return row;
}

void DrawHelp(Place place) {
  SetBackground(kBlue);
  BorderLine(kTableTopRow, kTopLeft, kTopRight, TitleOf(place));
  for (int row = kTableTopRow + 1; row < kTableBottomRow; ++row) ClearInside(row);
  const int last_key_row = kLastRow - kStatusAndManualRows;
  int row = kFirstRow;
  for (const PlaceKey& key : WordsOf(place, ViewOnly).keys)
    if (row <= last_key_row) row = DrawKey(row, last_key_row, key.key, key.help);
  row = last_key_row + 1;
  for (const HelpLine& line : kStatusAndManual) row = DrawKey(row, kLastRow, line.keys, line.text);
  BorderLine(kTableBottomRow, kBottomLeft, kBottomRight, " Any key closes the help ");
}

// The screen under the help, put back when it closes.
ConsoleScreen covered;

}  // namespace

void ShowHelp(Place place) {
  covered = Screen;
  SetCursorShape(CursorShapes.hidden);
  DrawHelp(place);
  if (ReadKey() == kKeyExtended) ReadKey();
  RestoreScreen(covered);
}
