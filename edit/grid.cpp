#include "edit/grid.h"

#include <optional>

#include "console/backend.h"
#include "console/keys.h"
#include "console/screen.h"
#include "console/services/command_line.h"
#include "console/services/files.h"
#include "edit/cell_editor.h"
#include "edit/cell_put.h"
#include "edit/ending.h"
#include "edit/help.h"
#include "edit/history.h"
#include "edit/prompts.h"
#include "edit/select.h"
#include "screen/cells.h"
#include "screen/cursor.h"
#include "screen/frame.h"
#include "screen/header.h"
#include "screen/status_line.h"
#include "track/names.h"
#include "track/rescue.h"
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
  EditCellField(CurrentCell.column);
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

// S: the status line says which file now holds the table, until the next key. The help is no
// such key: it shows over the table and leaves the screen as it was.
void SaveAndSaySo() {
  if (SaveOrRefuse()) DrawSavedNotice(LeafOfPath(TextView(DiskFile.path)));
}

void EndSavedNotice() {
  if (StatusLine.saved_notice_shown) DrawStatusLine(Place::kGrid, TableHasUnsavedEdits());
}

// U and R: the last change of a cell is taken back, or made again, and the highlight moves to that
// cell; the bell when there is none. In view mode too: the edits there are only tried out.
void UndoOrRedo(HistoryStep step) {
  if (!step.changed) {
    SoundBell();
    return;
  }
  CurrentCell.column = static_cast<std::uint16_t>(step.column);
  CurrentCell.row = static_cast<std::uint16_t>(step.row);
}

// Reads a link number in the header and opens that link of the family, loading or creating it
// (track/names.h has what the typed text names). Unsaved changes of the current table are
// dropped. In view mode a link that cannot be read is not opened: the bell sounds and the current
// link stays, with the table as it is.
void SwitchLink() {
  const Text<255> typed = PromptLinkNumber(TextView(OfferedLinkText()), TableHasUnsavedEdits());
  if (SwitchToTypedLink(TextView(typed))) {
    FillEmptyCells();
    OpenTrackFile();
    ForgetChanges();
    DrawTrackTable();
    CurrentFile.link_count = CountLinks();
  } else {
    SoundBell();
  }
  ShowFileInfo();
  DrawStatusLine(Place::kGrid, TableHasUnsavedEdits());
}

// Whether a pasted code ends a line.
bool IsLineBreak(int code) {
  return code == kKeyEnter || code == kLineFeed;
}

// A paste in the grid: its first line of text goes into the highlighted cell as one change, which
// U takes back. Line breaks before the text are passed over; of the line only the printable
// characters count, and the cell keeps what it can (edit/cell_put.h). Nothing else of the paste
// acts: it never saves, quits or switches a link. A paste without text changes nothing.
void PasteIntoCurrentCell() {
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

// The grid's extended keys: the arrows move with wrap-around, F9 and F10 end the pass, and so do
// the extended keys with scan codes 1 and 2 (edit/ending.h); every other one does nothing.
// Returns how the pass ends, or nothing when it goes on.
std::optional<PassOutcome> ActOnExtendedKey(int scan) {
  if (scan != kScanF1) EndSavedNotice();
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
    case kScanPaste: PasteIntoCurrentCell(); break;
    case kScanF9: return PassOutcome::kOpenAnother;
    case kScanF10: SaveOrRefuse(); return PassOutcome::kQuit;
    case kScanAltEsc: return PassOutcome::kOpenAnother;
    case kScanTwo: return PassOutcome::kQuit;
    default: break;
  }
  return std::nullopt;
}

// The grid's keys by their first code. Ctrl+A and Ctrl+B end the pass as F9 and Esc do, without
// saving (edit/ending.h); every key not listed does nothing. Returns how the pass ends, or
// nothing when it goes on.
std::optional<PassOutcome> ActOnKey(int key) {
  if (key == kKeyExtended) return ActOnExtendedKey(ReadKey());
  if (key != kKeyCtrlG) EndSavedNotice();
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
    default: break;
  }
  return std::nullopt;
}

}  // namespace

PassOutcome RunGridEditor() {
  CellBuffers = CellBuffersRecord{};
  CurrentCell = Cell{};
  ForgetChanges();
  DrawStatusLine(Place::kGrid, false);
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
