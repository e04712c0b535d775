#include "screen/status_line.h"

#include "console/screen.h"
#include "console/services/command_line.h"
#include "version.h"

bool ModifiedMarkShown = false;

namespace {

constexpr std::string_view kItemGap = "  ";

constexpr PlaceKey kGridKeys[] = {{"Enter", "edit"}, {"S", "save"},          {"L", "link"},
                                  {"F9", "open"},    {"F10", "save & quit"}, {"Esc", "quit"}};
// S is left out: nothing is saved in view mode.
constexpr PlaceKey kViewGridKeys[] = {
    {"Enter", "edit"}, {"L", "link"}, {"F9", "open"}, {"F10", "quit"}, {"Esc", "quit"}};
// \xAE is the glyph of a typed Enter (\u00AB), \x1B that of a typed Esc (\u2190).
constexpr PlaceKey kCellEditorKeys[] = {{"F10", "keep"},
                                        {"F9", "drop"},
                                        {"Ins", "insert/overwrite"},
                                        {"Enter", "as \xAE"},
                                        {"Esc", "as \x1B"}};

constexpr std::string_view kReadOnly = "READ-ONLY";

// Appends the word after the gap when both fit in the line; returns whether they did.
bool AppendWhole(StatusText& line, std::string_view first, std::string_view second = {}) {
  const std::size_t room = kStatusTextWidth - line.length;
  const std::size_t needed =
      kItemGap.size() + first.size() + (second.empty() ? 0 : 1 + second.size());
  if (needed > room) return false;
  AppendText(line, kItemGap);
  AppendText(line, first);
  if (!second.empty()) {
    AppendChar(line, ' ');
    AppendText(line, second);
  }
  return true;
}

}  // namespace

PlaceWords WordsOf(Place place, bool view_only) {
  switch (place) {
    case Place::kCellEditor: return {"", kCellEditorKeys};
    case Place::kGrid: break;
  }
  return view_only ? PlaceWords{kReadOnly, kViewGridKeys} : PlaceWords{"", kGridKeys};
}

StatusText StatusLineText(std::string_view version, const PlaceWords& words) {
  StatusText line;
  AppendText(line, kProgramLabel);
  AppendText(line, version);
  bool fits = words.lead.empty() || AppendWhole(line, words.lead);
  for (const PlaceKey& key : words.keys) fits = fits && AppendWhole(line, key.key, key.action);
  while (line.length < kStatusTextWidth) AppendChar(line, ' ');
  return line;
}

// Row 25 becomes the only window row and is cleared, so its blue reaches column 80 without a
// character written there: writing the last position of the screen would scroll it. The text is
// drawn as glyphs, so that the cell editor's « and ← show as themselves.
void DrawStatusLine(Place place, bool modified) {
  SetBackground(kBlue);
  SetForeground(kLightCyan);
  SetWindowRows(kStatusRow, kStatusRow);
  ClearWindow();
  WriteGlyphs(TextView(StatusLineText(QUORVAX_VERSION, WordsOf(place, ViewOnly))));
  SetWindowRows(1, kScreenRows);
  ModifiedMarkShown = false;
  if (modified) DrawModifiedMark(true);
}

void DrawModifiedMark(bool modified) {
  SetBackground(kBlue);
  SetForeground(kLightCyan);
  GotoXY(kModifiedMarkColumn, kStatusRow);
  WriteGlyph(modified ? kModifiedMark : ' ');
  ModifiedMarkShown = modified;
}
