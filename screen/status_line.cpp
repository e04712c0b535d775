#include "screen/status_line.h"

#include "console/screen.h"
#include "console/services/command_line.h"
#include "version.h"

StatusLineRecord StatusLine;

namespace {

constexpr std::string_view kItemGap = "  ";

// The cell editor's mode, the first word after the version on its status line. It opens in
// overwrite mode; Ins changes the word in place (DrawEditMode). In view mode READ-ONLY follows it.
constexpr std::string_view kOverwriteWord = "OVR";
constexpr std::string_view kInsertWord = "INS";
constexpr std::string_view kViewCellEditorLead = "OVR  READ-ONLY";

// Every place ends with the help's keys and with the break and suspend keys, which the terminal
// acts on wherever the program waits for a key; the status line leaves them out.
constexpr PlaceKey kHelpKeys = {"F1  Ctrl+G", "", "this help"};
constexpr PlaceKey kBreakAndSuspendKeys = {"Ctrl+C  Ctrl+Z", "",
                                           "quit at once, nothing saved; suspend until fg"};
// The editing keys the cell editor and the prompts share (edit/field_editor.h).
constexpr PlaceKey kDeleteKeys = {"Backspace  Del", "", "delete before the cursor, under it"};
constexpr PlaceKey kCellMoveKeys = {"Left  Right", "",
                                    "move in the cell; Home, End: to its start, its end"};
constexpr PlaceKey kPromptMoveKeys = {"Left  Right", "",
                                      "move; Home, End: to the start, to the end"};
constexpr PlaceKey kPromptInsKey = {"Ins", "", "overwrite or insert (insert at first)"};
// Keys whose words are the same in view mode: the grid's moves, undo, find and copy, the cell
// editor's typed Enter and Esc, and the link prompt's digits.
constexpr PlaceKey kArrowKeys = {"Arrows", "", "move over the cells; they wrap at the edges"};
constexpr PlaceKey kUndoRedoKeys = {"U  R", "", "undo, redo the last change of a cell or a move"};
constexpr PlaceKey kFindKeys = {"/  Ctrl+F", "", "find a text: on in this link, then the family"};
constexpr PlaceKey kFindAgainKey = {"F3", "", "find the same text again"};
constexpr PlaceKey kCopyKeys = {"Ctrl+Ins  Alt+6", "",
                                "copy the cell's text, to the clipboard too"};
// \xAE is the glyph of a typed Enter (\u00AB), \x1B that of a typed Esc (\u2190).
constexpr PlaceKey kStoredEnterKey = {"Enter", "as \xAE",
                                      "stored in the text as \xAE (byte 174), a line break"};
constexpr PlaceKey kStoredEscKey = {"Esc", "as \x1B", "stored in the text as \x1B (byte 27)"};
constexpr PlaceKey kLinkDigitsKey = {
    "Digits", "",
    "the link's number; the one shown is this link's: Backspace it first (after 1, a typed 2 "
    "gives 12)"};

constexpr PlaceKey kGridKeys[] = {
    kArrowKeys,
    {"Enter", "edit", "edit the highlighted cell"},
    {"S", "save", "save the table to the file"},
    {"L", "link", "open another link: Backspace, new number, Enter"},
    kUndoRedoKeys,
    kFindKeys,
    kFindAgainKey,
    kCopyKeys,
    {"Ctrl+K", "", "cut: copy the cell, then empty it; Shift+Del too"},
    {"Ctrl+U", "", "paste the copy into the cell, over its text"},
    {"Ctrl+Up/Down", "", "move the entry up or down; the highlight follows"},
    {"F9", "open", "open another family; edits not saved are dropped"},
    {"F10", "save & quit", "save and quit"},
    {"Esc", "quit", "quit; edits not saved are dropped"},
    {"Ctrl+A  Ctrl+B", "", "as F9 and Esc: edits not saved are dropped"},
    kHelpKeys,
    kBreakAndSuspendKeys,
};
// S is left out, and so are cut, paste and the moves, which view mode does not take even as tries.
constexpr PlaceKey kViewGridKeys[] = {
    kArrowKeys,
    {"Enter", "edit", "edit a cell to try it out: nothing is saved"},
    {"L", "link", "show another link: Backspace, new number, Enter"},
    kUndoRedoKeys,
    kFindKeys,
    kFindAgainKey,
    kCopyKeys,
    {"F9", "open", "show another family"},
    {"F10", "quit", "quit"},
    {"Esc", "quit", "quit"},
    {"Ctrl+A  Ctrl+B", "", "as F9 and Esc"},
    kHelpKeys,
    kBreakAndSuspendKeys,
};
constexpr PlaceKey kCellEditorKeys[] = {
    {"Characters", "",
     "printable ASCII, over the text or inserted after Ins; others ring the bell (--import "
     "writes them)"},
    {"F10", "keep", "keep the edit, into the table; Ctrl+A as well"},
    {"F9", "drop", "drop the edit; Ctrl+B as well"},
    {"Ins", "INS/OVR", "insert or overwrite; cursor and INS/OVR show which"},
    kStoredEnterKey,
    kStoredEscKey,
    kCellMoveKeys,
    kDeleteKeys,
    kHelpKeys,
    kBreakAndSuspendKeys,
};
// In view mode the line leads with the mode and READ-ONLY; Ins gives up its place there for them,
// and keeps its line in the help.
constexpr PlaceKey kViewCellEditorKeys[] = {
    {"Characters", "",
     "printable ASCII, over the text or inserted after Ins; others ring the bell"},
    {"F10", "keep", "keep the edit, to try it out; Ctrl+A as well"},
    {"F9", "drop", "drop the edit; Ctrl+B as well"},
    {"Ins", "", "insert or overwrite; cursor and INS/OVR show which"},
    kStoredEnterKey,
    kStoredEscKey,
    kCellMoveKeys,
    kDeleteKeys,
    kHelpKeys,
    kBreakAndSuspendKeys,
};
// The two prompts edit their text as the cell editor does, but start in insert mode.
constexpr PlaceKey kNamePromptKeys[] = {
    {"Characters", "",
     "the track file's name, in printable ASCII: FOO opens FOO.!01, FOO.!03 its link 3; a new "
     "name is created"},
    {"Enter", "open/create", "open it; an empty name quits"},
    {"Esc", "quit", "quit"},
    kDeleteKeys,
    kPromptMoveKeys,
    kPromptInsKey,
    kHelpKeys,
    kBreakAndSuspendKeys,
};
constexpr PlaceKey kViewNamePromptKeys[] = {
    {"Characters", "",
     "the track file's name, in printable ASCII: FOO shows FOO.!01, FOO.!03 its link 3, when "
     "the file can be read"},
    {"Enter", "open", "show it; an empty name quits"},
    {"Esc", "quit", "quit"},
    kDeleteKeys,
    kPromptMoveKeys,
    kPromptInsKey,
    kHelpKeys,
    kBreakAndSuspendKeys,
};
constexpr PlaceKey kLinkPromptKeys[] = {
    kLinkDigitsKey,
    {"Enter", "open/create",
     "open that link; a new number creates it; edits not saved are dropped"},
    {"Esc", "reload", "load this link again from the file; edits not saved are dropped"},
    kDeleteKeys,
    kPromptMoveKeys,
    kPromptInsKey,
    kHelpKeys,
    kBreakAndSuspendKeys,
};
constexpr PlaceKey kViewLinkPromptKeys[] = {
    kLinkDigitsKey,
    {"Enter", "open", "show that link, when it can be read; edits tried out are dropped"},
    {"Esc", "reload", "show this link again as the file holds it; edits tried out are dropped"},
    kDeleteKeys,
    kPromptMoveKeys,
    kPromptInsKey,
    kHelpKeys,
    kBreakAndSuspendKeys,
};

// The find prompt's text is typed on the status line, after "Find:"; its keys follow the field.
constexpr PlaceKey kFindPromptKeys[] = {
    {"Characters", "", "the text to find, as cells show it, in any case"},
    {"Esc", "cancel", "find nothing"},
    {"Enter", "find", "find the next cell that holds it; an empty text finds the last one again"},
    kDeleteKeys,
    kPromptMoveKeys,
    kPromptInsKey,
    kHelpKeys,
    kBreakAndSuspendKeys,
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
  int field_width = 0;
};
constexpr PlaceLine kPlaceLines[] = {
    {Place::kGrid, false, "", "", kGridKeys},
    {Place::kGrid, true, "READ-ONLY", "READ-ONLY", kViewGridKeys},
    {Place::kCellEditor, false, kOverwriteWord, kOverwriteWord, kCellEditorKeys},
    {Place::kCellEditor, true, kViewCellEditorLead, kViewCellEditorLead, kViewCellEditorKeys},
    {Place::kNamePrompt, false, "Type a track file name", "Type a track file name",
     kNamePromptKeys},
    {Place::kNamePrompt, true, "READ-ONLY  Type a track file name",
     "READ-ONLY  Type a track file name", kViewNamePromptKeys},
    {Place::kLinkPrompt, false, "Backspace, then the number",
     "Unsaved edits will be lost:", kLinkPromptKeys},
    {Place::kLinkPrompt, true, "READ-ONLY  Backspace, then the number",
     "READ-ONLY  Unsaved edits will be lost:", kViewLinkPromptKeys},
    {Place::kFindPrompt, false, kFindLead, kFindLead, kFindPromptKeys, kFindFieldWidth},
    {Place::kFindPrompt, true, kFindLead, kFindLead, kFindPromptKeys, kFindFieldWidth},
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

// A notice that names a file just written or created, which then holds the table: no mark.
void DrawFileNotice(std::string_view lead, std::string_view file_name) {
  Text<255> notice;
  AppendText(notice, lead);
  AppendText(notice, file_name);
  DrawNotice(TextView(notice), false);
  StatusLine.unsaved_edits = false;
}

}  // namespace

PlaceWords WordsOf(Place place, bool view_only, bool unsaved_edits) {
  for (const PlaceLine& line : kPlaceLines) {
    if (line.place == place && line.view_only == view_only)
      return {unsaved_edits ? line.lead_with_edits : line.lead, line.keys, line.field_width};
  }
  return {};
}

StatusText StatusLineText(std::string_view version, const PlaceWords& words) {
  StatusText line;
  AppendText(line, kProgramLabel);
  AppendText(line, version);
  bool fits = words.lead.empty() || AppendWhole(line, words.lead);
  if (fits && words.field_width > 0) {
    fits = line.length + 1 + words.field_width <= kStatusTextWidth;
    for (int i = 0; fits && i <= words.field_width; ++i) AppendChar(line, ' ');
  }
  for (const PlaceKey& key : words.keys)
    if (!key.action.empty()) fits = fits && AppendWhole(line, key.key, key.action);
  while (line.length < kStatusTextWidth) AppendChar(line, ' ');
  return line;
}

void DrawStatusLine(Place place, bool modified) {
  DrawStatusText(StatusLineText(QUORVAX_VERSION, WordsOf(place, ViewOnly, modified)));
  StatusLine = StatusLineRecord{false, false, place, modified};
  if (modified) DrawModifiedMark(true);
}

int NoticeRoom() {
  return kStatusTextWidth -
         static_cast<int>(kProgramLabel.size() + std::string_view(QUORVAX_VERSION).size() +
                          kItemGap.size());
}

void DrawNotice(std::string_view words, bool modified) {
  const std::string_view shown = words.substr(0, static_cast<std::size_t>(NoticeRoom()));
  DrawStatusText(StatusLineText(QUORVAX_VERSION, PlaceWords{shown, {}}));
  StatusLine.mark_shown = false;
  StatusLine.notice_shown = true;
  if (modified) DrawModifiedMark(true);
}

void DrawSavedNotice(std::string_view file_name) {
  DrawFileNotice("Saved ", file_name);
}

void DrawNewFileNotice(std::string_view file_name) {
  DrawFileNotice("New file ", file_name);
}

void DrawUnreadableNotice(std::string_view file_name, const FileOutcome& outcome, bool modified) {
  ReportText notice;
  AppendText(notice, file_name);
  AppendText(notice, ": ");
  AppendFileError(notice, outcome);
  if (outcome.code == kFileNotFound || outcome.code == kPathNotFound)
    AppendText(notice, "; view mode creates nothing");
  DrawNotice(TextView(notice), modified);
}

void EndNotice() {
  if (!StatusLine.notice_shown) return;
  const int column = WhereX();
  const int row = WhereY();
  const std::uint8_t foreground = Screen.foreground;
  const std::uint8_t background = Screen.background;
  DrawStatusLine(StatusLine.place, StatusLine.unsaved_edits);
  SetForeground(foreground);
  SetBackground(background);
  GotoXY(column, row);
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
