#include "screen/status_line.h"

#include "console/screen.h"
#include "console/services/command_line.h"
#include "version.h"

StatusLineRecord StatusLine;

namespace {

constexpr std::string_view kItemGap = "  ";

// The cell editor's mode, the first word after the version on its status line. It opens in
// overwrite mode; Ins changes the word in place (DrawEditMode).
constexpr std::string_view kOverwriteWord = "OVR";
constexpr std::string_view kInsertWord = "INS";

// Every place ends with the help's keys, which the status line leaves out.
constexpr PlaceKey kHelpKeys = {"F1  Ctrl+G", "", "this help"};

constexpr PlaceKey kGridKeys[] = {
    {"Arrows", "", "move over the cells; they wrap at the edges"},
    {"Enter", "edit", "edit the highlighted cell"},
    {"S", "save", "save the table to the file"},
    {"L", "link",
     "open another link of the family: Backspace the number shown, type the new one, Enter"},
    {"U  R", "", "undo, redo the last change of a cell"},
    {"F9", "open", "open another family; edits not saved are dropped"},
    {"F10", "save & quit", "save and quit"},
    {"Esc", "quit", "quit; edits not saved are dropped"},
    kHelpKeys,
};
// S is left out: nothing is saved in view mode.
constexpr PlaceKey kViewGridKeys[] = {
    {"Arrows", "", "move over the cells; they wrap at the edges"},
    {"Enter", "edit", "edit a cell to try it out: nothing is saved"},
    {"L", "link",
     "show another link of the family: Backspace the number shown, type the new one, Enter"},
    {"U  R", "", "undo, redo the last change of a cell"},
    {"F9", "open", "show another family"},
    {"F10", "quit", "quit"},
    {"Esc", "quit", "quit"},
    kHelpKeys,
};
// \xAE is the glyph of a typed Enter (\u00AB), \x1B that of a typed Esc (\u2190).
constexpr PlaceKey kCellEditorKeys[] = {
    {"Characters", "", "typed over the text, or inserted after Ins"},
    {"F10", "keep", "keep the edit, into the table; Ctrl+A as well"},
    {"F9", "drop", "drop the edit; Ctrl+B as well"},
    {"Ins", "INS/OVR", "insert or overwrite; cursor and INS/OVR show which"},
    {"Enter", "as \xAE", "stored in the text as \xAE (byte 174), a line break"},
    {"Esc", "as \x1B", "stored in the text as \x1B (byte 27)"},
    {"Left  Right", "", "move in the cell; Home, End: to its start, its end"},
    {"Backspace  Del", "", "delete before the cursor, under it"},
    kHelpKeys,
};
// The two prompts edit their text as the cell editor does, but start in insert mode.
constexpr PlaceKey kNamePromptKeys[] = {
    {"Characters", "",
     "the track file's name: FOO opens FOO.!01, FOO.!03 its link 3; a new name is created"},
    {"Enter", "open/create", "open it; an empty name quits"},
    {"Esc", "quit", "quit"},
    {"Backspace  Del", "", "delete before the cursor, under it"},
    {"Left  Right", "", "move; Home, End: to the start, to the end"},
    {"Ins", "", "overwrite or insert (insert at first)"},
    kHelpKeys,
};
constexpr PlaceKey kViewNamePromptKeys[] = {
    {"Characters", "",
     "the track file's name: FOO shows FOO.!01, FOO.!03 its link 3, when the file can be read"},
    {"Enter", "open", "show it; an empty name quits"},
    {"Esc", "quit", "quit"},
    {"Backspace  Del", "", "delete before the cursor, under it"},
    {"Left  Right", "", "move; Home, End: to the start, to the end"},
    {"Ins", "", "overwrite or insert (insert at first)"},
    kHelpKeys,
};
constexpr PlaceKey kLinkPromptKeys[] = {
    {"Digits", "",
     "the link's number; the one shown is this link's: Backspace it first (after 1, a typed 2 "
     "gives 12)"},
    {"Enter", "open/create",
     "open that link; a new number creates it; edits not saved are dropped"},
    {"Esc", "reload", "load this link again from the file; edits not saved are dropped"},
    {"Backspace  Del", "", "delete before the cursor, under it"},
    {"Left  Right", "", "move; Home, End: to the start, to the end"},
    {"Ins", "", "overwrite or insert (insert at first)"},
    kHelpKeys,
};
constexpr PlaceKey kViewLinkPromptKeys[] = {
    {"Digits", "",
     "the link's number; the one shown is this link's: Backspace it first (after 1, a typed 2 "
     "gives 12)"},
    {"Enter", "open", "show that link, when it can be read; edits tried out are dropped"},
    {"Esc", "reload", "show this link again as the file holds it; edits tried out are dropped"},
    {"Backspace  Del", "", "delete before the cursor, under it"},
    {"Left  Right", "", "move; Home, End: to the start, to the end"},
    {"Ins", "", "overwrite or insert (insert at first)"},
    kHelpKeys,
};

// The words of each place. The link prompt opens holding the current number with the cursor
// after it, so a new number is typed after Backspace; both of its ending keys load a table, which
// drops the unsaved edits of the one shown, and it says so while there are any.
struct PlaceLine {
  Place place;
  bool view_only;
  std::string_view lead;
  std::string_view lead_with_edits;  // instead of lead while the table holds unsaved edits
  std::span<const PlaceKey> keys;
};
constexpr PlaceLine kPlaceLines[] = {
    {Place::kGrid, false, "", "", kGridKeys},
    {Place::kGrid, true, "READ-ONLY", "READ-ONLY", kViewGridKeys},
    {Place::kCellEditor, false, kOverwriteWord, kOverwriteWord, kCellEditorKeys},
    {Place::kCellEditor, true, kOverwriteWord, kOverwriteWord, kCellEditorKeys},
    {Place::kNamePrompt, false, "Type a track file name", "Type a track file name",
     kNamePromptKeys},
    {Place::kNamePrompt, true, "READ-ONLY  Type a track file name",
     "READ-ONLY  Type a track file name", kViewNamePromptKeys},
    {Place::kLinkPrompt, false, "Backspace, then the number",
     "Unsaved edits will be lost:", kLinkPromptKeys},
    {Place::kLinkPrompt, true, "READ-ONLY  Backspace, then the number",
     "READ-ONLY  Unsaved edits will be lost:", kViewLinkPromptKeys},
};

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

// Row 25 becomes the only window row and is cleared, so its blue reaches column 80 without a
// character written there: writing the last position of the screen would scroll it. The text is
// drawn as glyphs, so that the cell editor's « and ← show as themselves.
void DrawStatusText(const StatusText& text) {
  SetBackground(kBlue);
  SetForeground(kLightCyan);
  SetWindowRows(kStatusRow, kStatusRow);
  ClearWindow();
  WriteGlyphs(TextView(text));
  SetWindowRows(1, kScreenRows);
}

}  // namespace

PlaceWords WordsOf(Place place, bool view_only, bool unsaved_edits) {
  for (const PlaceLine& line : kPlaceLines) {
    if (line.place == place && line.view_only == view_only)
      return {unsaved_edits ? line.lead_with_edits : line.lead, line.keys};
  }
  return {};
}

StatusText StatusLineText(std::string_view version, const PlaceWords& words) {
  StatusText line;
  AppendText(line, kProgramLabel);
  AppendText(line, version);
  bool fits = words.lead.empty() || AppendWhole(line, words.lead);
  for (const PlaceKey& key : words.keys)
    if (!key.action.empty()) fits = fits && AppendWhole(line, key.key, key.action);
  while (line.length < kStatusTextWidth) AppendChar(line, ' ');
  return line;
}

void DrawStatusLine(Place place, bool modified) {
  DrawStatusText(StatusLineText(QUORVAX_VERSION, WordsOf(place, ViewOnly, modified)));
  StatusLine = StatusLineRecord{};
  if (modified) DrawModifiedMark(true);
}

void DrawSavedNotice(std::string_view file_name) {
  Text<255> notice;
  AppendText(notice, "Saved ");
  AppendText(notice, file_name);
  DrawStatusText(StatusLineText(QUORVAX_VERSION, PlaceWords{TextView(notice), {}}));
  StatusLine = StatusLineRecord{};
  StatusLine.saved_notice_shown = true;
}

void DrawEditMode(bool insert_mode) {
  const std::uint8_t foreground = Screen.foreground;
  const std::uint8_t background = Screen.background;
  const int column = WhereX();
  const int row = WhereY();
  SetBackground(kBlue);
  SetForeground(kLightCyan);
  GotoXY(kEditModeColumn, kStatusRow);
  WriteGlyphs(insert_mode ? kInsertWord : kOverwriteWord);
  SetForeground(foreground);
  SetBackground(background);
  GotoXY(column, row);
}

void DrawModifiedMark(bool modified) {
  SetBackground(kBlue);
  SetForeground(kLightCyan);
  GotoXY(kModifiedMarkColumn, kStatusRow);
  WriteGlyph(modified ? kModifiedMark : ' ');
  StatusLine.mark_shown = modified;
}
