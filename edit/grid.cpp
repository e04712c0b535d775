#include "edit/grid.h"

#include <optional>

#include "console/backend.h"
#include "console/keys.h"
#include "console/screen.h"
#include "console/services/command_line.h"
#include "console/services/paths.h"
#include "edit/cell_copy.h"
#include "edit/cell_editor.h"
#include "edit/cell_put.h"
#include "edit/ending.h"
#include "edit/entry_move.h"
#include "edit/find.h"
#include "edit/help.h"
#include "edit/history.h"
#include "edit/prompts.h"
#include "edit/select.h"
#include "screen/cells.h"
#include "screen/cursor.h"
#include "screen/frame.h"
#include "screen/header.h"
#include "screen/status_line.h"
#include "track/disk_file.h"
#include "track/names.h"
#include "track/storage.h"

Cell CurrentCell;

namespace {

// The status line's mark follows the table: drawn or taken away only when that changes.
void ShowModifiedMark() {
  const bool modified = TableHasUnsavedEdits();
  if (modified != StatusLine.mark_shown) DrawModifiedMark(modified);
}

// While the cell editor runs, the status line names its keys and its mode; the grid's come back
// after. The editor shows its mode in the cursor's shape from its first key on.
void EditCurrentCell() {
  DrawStatusLine(Place::kCellEditor, TableHasUnsavedEdits());
  const SelectedCell selected = SelectCell(CurrentCell.column, CurrentCell.row);
  GotoXY(CellScreenColumn(CurrentCell.column), CellScreenRow(CurrentCell.row));
  EditCellField(selected);
  SetCursorShape(CursorShapes.hidden);
  CommitCell(selected);
  DrawStatusLine(Place::kGrid, TableHasUnsavedEdits());
}

// S and F10: in view mode nothing is written, and the bell says so. Returns whether it saved.
bool SaveOrRefuse() {
  if (ViewOnly) {
    SoundBell();
    return false;
  }
  SaveTrackFile();
  return true;
}

// S: the status line says which file now holds the table, or in view mode why none does, until
// the next key. The help is no such key: it shows over the table and leaves the screen as it
// was.
void SaveAndSaySo() {
  if (SaveOrRefuse())
    DrawSavedNotice(LeafOfPath(TextView(DiskFile.path)));
  else
    DrawNotice("READ-ONLY: nothing is written (started with -R)", TableHasUnsavedEdits());
}

// After a load: a file that was not there before is named on the status line, until the next
// key, so that a name that made a new file does not pass unnoticed.
void SayWhenCreated(Opening opening) {
  if (opening == Opening::kCreated) DrawNewFileNotice(LeafOfPath(TextView(DiskFile.path)));
}

// U and R: the last change is taken back, or made again, and the highlight moves to the cell that
// changed (the moved entry's, for a move, whose two rows are drawn again); the bell when there is
// none. In view mode too: the edits there are only tried out.
void UndoOrRedo(HistoryStep step) {
  if (!step.changed) {
    SoundBell();
    return;
  }
  if (step.other_row != 0) {
    SetBackground(kBlack);
    DrawTableRow(step.row);
    DrawTableRow(step.other_row);
  }
  CurrentCell.column = static_cast<std::uint16_t>(step.column);
  CurrentCell.row = static_cast<std::uint16_t>(step.row);
}

// Cut, paste and the moves change the table, which view mode never does, not even as a try: there
// the bell sounds and nothing changes. Returns whether the key may act.
bool MayChangeTable() {
  if (ViewOnly) SoundBell();
  return !ViewOnly;
}

void CutCurrentCell() {
  if (MayChangeTable()) CutCell(CurrentCell.column, CurrentCell.row);
}

// Ctrl+U: the bell when nothing has been copied yet.
void PasteIntoCurrentCell() {
  if (MayChangeTable() && !PasteIntoCell(CurrentCell.column, CurrentCell.row)) SoundBell();
}

// Ctrl+Up and Ctrl+Down: the highlighted entry changes places with its neighbour and the
// highlight goes with it; at the first and last row the bell sounds (no wrap-around).
void MoveCurrentEntry(int step) {
  if (!MayChangeTable()) return;
  const int row = MoveEntry(CurrentCell.row, step, CurrentCell.column);
  if (row == CurrentCell.row) SoundBell();
  CurrentCell.row = static_cast<std::uint16_t>(row);
}

// Loads the link that CurrentFile names now, or creates it, with a table of its own: the cells
// shaded, the table loaded and drawn, the history dropped and the family counted again. Returns
// whether the file was loaded or created.
Opening LoadNamedLink() {
  FillEmptyCells();
  const Opening opening = OpenTrackFile();
  ForgetChanges();
  DrawTrackTable();
  CurrentFile.link_count = CountLinks();
  return opening;
}

// Reads a link number in the header and opens that link of the family, loading or creating it
// (track/names.h has what the typed text names). Unsaved changes of the current table are
// dropped. In view mode a link that cannot be read is not opened: the bell sounds, the status
// line says why, and the current link stays, with the table as it is.
void SwitchLink() {
  const Text<255> typed = PromptLinkNumber(TextView(OfferedLinkText()), TableHasUnsavedEdits());
  LinkRefusal refusal;
  const bool switched = SwitchToTypedLink(TextView(typed), refusal);
  const Opening opening = switched ? LoadNamedLink() : Opening::kLoaded;
  if (!switched) SoundBell();
  ShowFileInfo();
  DrawStatusLine(Place::kGrid, TableHasUnsavedEdits());
  if (!switched)
    DrawUnreadableNotice(TextView(refusal.file_name), refusal.outcome, TableHasUnsavedEdits());
  SayWhenCreated(opening);
}

// Finds the next cell that holds the text (edit/find.h) and puts the highlight on it; a match in
// another link loads that link as the link switch does. While the table holds edits that are not
// on disk only this link is searched, so that a find never drops them. The status line says what
// was found, and the bell sounds when nothing was.
void FindText(std::string_view text) {
  const FindResult found =
      FindNextCell(text, CurrentCell.column, CurrentCell.row, TableHasUnsavedEdits());
  if (found.outcome == FindOutcome::kInOtherLink) {
    SwitchToFoundLink(TextView(found.link.name), found.link.number);
    LoadNamedLink();
    ShowFileInfo();
  }
  if (found.row != 0) {
    CurrentCell.column = static_cast<std::uint16_t>(found.column);
    CurrentCell.row = static_cast<std::uint16_t>(found.row);
  }
  SayWhatFindFound(found, text, TableHasUnsavedEdits());
}

// / and Ctrl+F: the find prompt on the status line; Enter on an empty text finds the last text
// again, Esc finds nothing.
void FindWithPrompt() {
  Text<255> typed;
  const bool accepted = PromptFindText(typed);
  // The grid's line under what the find says, so that the next key puts the grid's keys back.
  DrawStatusLine(Place::kGrid, TableHasUnsavedEdits());
  if (accepted && typed.length > 0) RememberFindText(TextView(typed));
  if (accepted && LastFindText.length > 0) FindText(TextView(LastFindText));
}

// F3: the last text again, without the prompt; before any find it opens the prompt.
void FindAgain() {
  if (LastFindText.length == 0)
    FindWithPrompt();
  else
    FindText(TextView(LastFindText));
}

// Whether a pasted code ends a line.
bool IsLineBreak(int code) {
  return code == kKeyEnter || code == kLineFeed;
}

// A paste from the terminal in the grid: its first line of text goes into the highlighted cell as
// one change, which U takes back. Line breaks before the text are passed over; of the line only the
// printable characters count, and the cell keeps what it can (edit/cell_put.h). Nothing else of the
// paste acts: it never saves, quits or switches a link. A paste without text changes nothing.
void TakeTerminalPaste() {
  Text<255> line;
  bool line_ended = false;
  for (int code = ReadPastedCharacter(); code >= 0; code = ReadPastedCharacter()) {
    if (IsLineBreak(code) && line.length > 0)
      line_ended = true;
    else if (!line_ended && IsPrintableCharacter(code))
      AppendChar(line, static_cast<unsigned char>(code));
  }
  if (line.length > 0) PutTextInCell(CurrentCell.column, CurrentCell.row, TextView(line));
}

// The grid's extended keys: the arrows move with wrap-around, F3 finds the last text again,
// Ctrl+Ins and Alt+6 copy the cell, Shift+Del cuts it, Ctrl+Up and Ctrl+Down move its entry, a
// terminal's paste goes into the cell, F9 and F10 end the pass, and so do the extended keys with
// scan codes 1 and 2 (edit/ending.h); every other one does nothing. Returns how the pass ends, or
// nothing when it goes on.
std::optional<PassOutcome> ActOnExtendedKey(int scan) {
  if (scan != kScanF1) EndNotice();
  switch (scan) {
    case kScanUp: CurrentCell.row = CurrentCell.row == 1 ? kGridRows : CurrentCell.row - 1; break;
    case kScanDown: CurrentCell.row = CurrentCell.row == kGridRows ? 1 : CurrentCell.row + 1; break;
    case kScanLeft:
      CurrentCell.column = CurrentCell.column == 1 ? kGridColumns : CurrentCell.column - 1;
      break;
    case kScanRight:
      CurrentCell.column = CurrentCell.column == kGridColumns ? 1 : CurrentCell.column + 1;
      break;
    case kScanF1: ShowHelp(Place::kGrid); break;
    case kScanCtrlIns:
    case kScanAlt6: CopyCell(CurrentCell.column, CurrentCell.row); break;
    case kScanShiftDel: CutCurrentCell(); break;
    case kScanF3: FindAgain(); break;
    case kScanCtrlUp: MoveCurrentEntry(-1); break;
    case kScanCtrlDown: MoveCurrentEntry(1); break;
    case kScanPaste: TakeTerminalPaste(); break;
    case kScanF9: return PassOutcome::kOpenAnother;
    case kScanF10: SaveOrRefuse(); return PassOutcome::kQuit;
    case kScanAsCtrlA: return PassOutcome::kOpenAnother;
    case kScanAsCtrlB: return PassOutcome::kQuit;
    default: break;
  }
  return std::nullopt;
}

// The grid's keys by their first code. Ctrl+A and Ctrl+B end the pass as F9 and Esc do, without
// saving (edit/ending.h); / and Ctrl+F find, Ctrl+K cuts the cell and Ctrl+U pastes: no plain
// letter cuts or pastes, so one typed here by mistake empties no cell. Every key not listed does
// nothing. Returns how the pass ends, or nothing when it goes on.
std::optional<PassOutcome> ActOnKey(int key) {
  if (key == kKeyExtended) return ActOnExtendedKey(ReadKey());
  if (key != kKeyCtrlG) EndNotice();
  switch (key) {
    case kKeyEsc: return PassOutcome::kQuit;
    case kKeyCtrlA: return PassOutcome::kOpenAnother;
    case kKeyCtrlB: return PassOutcome::kQuit;
    case kKeyEnter: EditCurrentCell(); break;
    case kKeyCtrlG: ShowHelp(Place::kGrid); break;
    case 'S':
    case 's': SaveAndSaySo(); break;
    case 'L':
    case 'l': SwitchLink(); break;
    case 'U':
    case 'u': UndoOrRedo(UndoChange()); break;
    case 'R':
    case 'r': UndoOrRedo(RedoChange()); break;
    case '/':
    case kKeyCtrlF: FindWithPrompt(); break;
    case kKeyCtrlK: CutCurrentCell(); break;
    case kKeyCtrlU: PasteIntoCurrentCell(); break;
    default: break;
  }
  return std::nullopt;
}

}  // namespace

PassOutcome RunGridEditor(Opening opening) {
  CellBuffers = CellBuffersRecord{};
  CurrentCell = Cell{};
  ForgetChanges();
  DrawStatusLine(Place::kGrid, false);
  SayWhenCreated(opening);
  std::optional<PassOutcome> outcome;
  do {
    RefreshClock();
    const SelectedCell selected = SelectCell(CurrentCell.column, CurrentCell.row);
    const int key = ReadKey();
    CommitCell(selected);
    outcome = ActOnKey(key);
    ShowModifiedMark();
  } while (!outcome);
  DropTrackFile();
  return *outcome;
}
