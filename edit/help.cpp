#include "edit/help.h"

#include <span>
#include <string_view>

#include "console/backend.h"
#include "console/keys.h"
#include "console/screen.h"
#include "console/services/command_line.h"
#include "screen/cursor.h"
#include "screen/layout.h"

namespace {

// The help covers the table box exactly: rows 5-24, columns 6-75. Inside, a key column and the
// text of each key, wrapped at word ends, then the notes on the status line, the text form and the
// manual; the title stands in the top line and the closing words in the bottom one. A place whose
// keys and notes need more rows than the box has shows them on pages, the keys first: Page Down
// and Page Up turn them.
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
    case Place::kCellEditor: return "Keys in a cell";
    case Place::kNamePrompt: return "Keys at the name prompt";
    case Place::kLinkPrompt: return "Keys at the link prompt";
    case Place::kFindPrompt: return "Keys at the find prompt";
    case Place::kGrid: break;
  }
  return ViewOnly ? "Keys in the grid of a file shown read-only" : "Keys in the grid";
}

constexpr unsigned char kHorizontal = 205, kVertical = 186;
constexpr unsigned char kTopLeft = 201, kTopRight = 187, kBottomLeft = 200, kBottomRight = 188;

// A line of the box's border with words in its middle, a blank on either side of them.
void BorderLine(int row, unsigned char left, unsigned char right, std::string_view words) {
  const int inside = kTableRightColumn - kTableLeftColumn - 1;
  SetForeground(kLightCyan);
  GotoXY(kTableLeftColumn, row);
  WriteGlyph(left);
  for (int column = kTableLeftColumn + 1; column < kTableRightColumn; ++column)
    WriteGlyph(kHorizontal);
  WriteGlyph(right);
  SetForeground(kYellow);
  GotoXY(kTableLeftColumn + 1 + (inside - static_cast<int>(words.size()) - 2) / 2, row);
  WriteGlyph(' ');
  WriteGlyphs(words);
  WriteGlyph(' ');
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

// Takes the first line off the text, and the blanks after it; returns the line.
std::string_view TakeFirstLine(std::string_view& text) {
  const std::string_view line = FirstLine(text);
  text.remove_prefix(line.size());
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  return line;
}

// How many rows a key's text takes in the text column.
int RowsOf(std::string_view text) {
  int rows = 0;
  do {
    TakeFirstLine(text);
    ++rows;
  } while (!text.empty());
  return rows;
}

// Draws a key and its text from the row on, as many rows as the text needs while rows are left
// above last_row; returns the row after it.
int DrawKey(int row, int last_row, std::string_view keys, std::string_view text) {
  SetForeground(kYellow);
  GotoXY(kKeyColumn, row);
  WriteGlyphs(keys);
  SetForeground(kWhite);
  do {
    GotoXY(kTextColumn, row++);
    WriteGlyphs(TakeFirstLine(text));
  } while (!text.empty() && row <= last_row);
  return row;
}

constexpr int kPageRows = kLastRow - kFirstRow + 1;
// Where each page's keys begin: page p shows the keys from first_key[p] to first_key[p + 1]. The
// notes stand at the bottom of the last page, or on a page of their own when the keys leave no
// room for them.
constexpr int kMostPages = 8;
struct HelpPages {
  int count = 1;
  int first_key[kMostPages + 1] = {};
  bool notes_alone = false;  // the last page holds the notes only
};

HelpPages PagesOf(std::span<const PlaceKey> keys) {
  HelpPages pages;
  const int key_count = static_cast<int>(keys.size());
  int used = 0;
  for (int i = 0; i < key_count; ++i) {
    const int rows = RowsOf(keys[i].help);
    if (used > 0 && used + rows > kPageRows && pages.count < kMostPages - 1) {
      pages.first_key[pages.count++] = i;
      used = 0;
    }
    used += rows;
  }
  pages.first_key[pages.count] = key_count;
  if (used + kStatusAndManualRows > kPageRows) {
    pages.notes_alone = true;
    pages.first_key[++pages.count] = key_count;
  }
  return pages;
}

std::string_view ClosingWords(const HelpPages& pages, int page) {
  if (pages.count == 1) return "Any key closes the help";
  if (page == 0) return "Page Down: more  Any other key closes the help";
  if (page == pages.count - 1) return "Page Up: back  Any other key closes the help";
  return "Page Down: more  Page Up: back  Any other key closes";
}

void DrawHelpPage(Place place, const HelpPages& pages, int page) {
  SetBackground(kBlue);
  BorderLine(kTableTopRow, kTopLeft, kTopRight, TitleOf(place));
  for (int row = kTableTopRow + 1; row < kTableBottomRow; ++row) ClearInside(row);
  const std::span<const PlaceKey> keys = WordsOf(place, ViewOnly).keys;
  int row = kFirstRow;
  for (int i = pages.first_key[page]; i < pages.first_key[page + 1]; ++i)
    row = DrawKey(row, kLastRow, keys[static_cast<std::size_t>(i)].key,
                  keys[static_cast<std::size_t>(i)].help);
  if (page == pages.count - 1) {
    // At the bottom below the keys; on a page of their own from the top, without the blank line.
    const int first = pages.notes_alone ? 1 : 0;
    row = pages.notes_alone ? kFirstRow : kLastRow - kStatusAndManualRows + 1;
    for (int i = first; i < kStatusAndManualRows; ++i)
      row = DrawKey(row, kLastRow, kStatusAndManual[i].keys, kStatusAndManual[i].text);
  }
  BorderLine(kTableBottomRow, kBottomLeft, kBottomRight, ClosingWords(pages, page));
}

// The page a key turns to, or -1 for a key that closes the help.
int TurnedPage(const HelpPages& pages, int page, int key) {
  if (key != kKeyExtended) return -1;
  const int scan = ReadKey();
  if (scan == kScanPageDown && page + 1 < pages.count) return page + 1;
  if (scan == kScanPageUp && page > 0) return page - 1;
  return -1;
}

// The screen under the help, put back when it closes.
ConsoleScreen covered;

}  // namespace

void ShowHelp(Place place) {
  covered = Screen;
  const StatusLineRecord status = StatusLine;
  SetCursorShape(CursorShapes.hidden);
  const HelpPages pages = PagesOf(WordsOf(place, ViewOnly).keys);
  for (int page = 0; page >= 0; page = TurnedPage(pages, page, ReadKey())) {
    DrawHelpPage(place, pages, page);
    // The status line says it too: in a window of 24 rows it takes the place of the box's
    // bottom border, and the help's keys must not go unseen there.
    DrawNotice(ClosingWords(pages, page), status.mark_shown);
  }
  RestoreScreen(covered);
  StatusLine = status;
}
