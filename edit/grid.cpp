#include "edit/grid.h"

#include <cstring>

#include "app/driver.h"
#include "console/backend.h"
#include "console/keys.h"
#include "console/screen.h"
#include "edit/cell_editor.h"
#include "edit/line_input.h"
#include "edit/select.h"
#include "screen/cursor.h"
#include "screen/frame.h"
#include "screen/header.h"
#include "track/names.h"
#include "track/storage.h"

Cell CurrentCell;

namespace {

constexpr int kLinkColumn = 71;
constexpr int kLinkRow = 2;

void EditCurrentCell() {
  SetCursorShape(CursorShapes.standard);
  SelectCell(CurrentCell.column, CurrentCell.row, true);
  GotoXY(CellScreenColumn(CurrentCell.column), CellScreenRow(CurrentCell.row));
  EditCellField(CurrentCell.column);
  SetCursorShape(CursorShapes.hidden);
  SelectCell(CurrentCell.column, CurrentCell.row, false);
}

// Reads a link number in the header and opens that link of the family, loading or creating it.
// Unsaved changes of the current table are dropped.
void SwitchLink() {
  SetForeground(kGreen);
  SetBackground(kBlack);
  GotoXY(kLinkColumn, kLinkRow);
  SetCursorShape(CursorShapes.standard);
  // A link of three or more digits gets a field as wide as its number, so that the default is
  // shown whole and Enter on it keeps that link.
  const Text<10> current = DecimalText(LinkNumber);
  const std::uint16_t width = current.length > 2 ? current.length : 2;
  const Text<255> entered = LineInput(TextView(current), width);
  LinkNumber = static_cast<std::uint16_t>(NumberFromText(TextView(entered)));
  SetCursorShape(CursorShapes.hidden);
  GotoXY(kLinkColumn, kLinkRow);
  for (int i = 0; i < width; ++i) WriteChar(' ');
  // The default given back unchanged (Esc, or Enter on it) reopens the file that is open, also
  // when its name is not in the two-digit form (FOO.!1 stays FOO.!1, not FOO.!01).
  if (TextView(entered) != TextView(current)) {
    TrackFileName = LinkFileName(LinkNumber);
    // A number too long for the 12 characters of a name loses its last digits with the name;
    // the link opened is the one whose digits remain, and that is the number shown and kept.
    LinkNumber = static_cast<std::uint16_t>(
        NumberFromText(TextView(TrackFileName).substr(BaseName.length + 2)));
  }
  FillEmptyCells();
  OpenTrackFile();
  LinkCount = CountLinks();
  ShowFileInfo();
}

void MoveOrCommand(int scan) {
  switch (scan) {
    case kScanUp: CurrentCell.row = CurrentCell.row == 1 ? 16 : CurrentCell.row - 1; break;
    case kScanDown: CurrentCell.row = CurrentCell.row == 16 ? 1 : CurrentCell.row + 1; break;
    case kScanLeft:
      CurrentCell.column = CurrentCell.column == 1 ? 3 : CurrentCell.column - 1;
      break;
    case kScanRight:
      CurrentCell.column = CurrentCell.column == 3 ? 1 : CurrentCell.column + 1;
      break;
    case kScanF9: PassResult = kPassOpenAnother; break;
    case kScanF10:
      SaveTrackFile();
      PassResult = kPassQuit;
      break;
    default: break;
  }
}

void ActOnKey() {
  switch (PassResult) {
    case kKeyExtended:
      PassResult = static_cast<std::uint8_t>(ReadKey());
      MoveOrCommand(PassResult);
      break;
    case kKeyEsc: PassResult = kPassQuit; break;
    case kKeyEnter: EditCurrentCell(); break;
    case 'S':
    case 's': SaveTrackFile(); break;
    case 'L':
    case 'l': SwitchLink(); break;
    default: break;
  }
}

}  // namespace

void RunGridEditor() {
  std::memset(SavedBuffer, 0, sizeof SavedBuffer);
  std::memset(EditBuffer, 0, sizeof EditBuffer);
  CurrentCell = Cell{};
  do {
    RefreshClock();
    SelectCell(CurrentCell.column, CurrentCell.row, true);
    PassResult = static_cast<std::uint8_t>(ReadKey());
    SelectCell(CurrentCell.column, CurrentCell.row, false);
    ActOnKey();
  } while (PassResult != kPassOpenAnother && PassResult != kPassQuit);
}
