#include "edit/cell_copy.h"

#include "console/backend.h"
#include "edit/cell_put.h"
#include "screen/cells.h"

CellCopyRecord CellCopy;

namespace {

// The cell's text as the table holds it: a text field's bytes, or MH in decimal, all of its
// digits (an MH of 100-255 shows as a mark, but its value is what a paste elsewhere needs).
Text<kWidestFieldWidth> TextOfCell(int column, int row) {
  const TrackEntry& entry = TrackTable.entries[row - 1];
  const EntryField field = FieldNumbered(column);
  Text<kWidestFieldWidth> text;
  if (IsTextField(field))
    SetText(text, FieldText(entry, field));
  else
    SetText(text, TextView(DecimalText(entry.mh)));
  return text;
}

}  // namespace

void CopyCell(int column, int row) {
  CellCopy.text = TextOfCell(column, row);
  CellCopy.held = true;
  // The clipboard gets the text as the cell shows it: a Reply String's 13 as «.
  OfferToClipboard(TextView(CellTextGlyphs(column, TextView(CellCopy.text))));
}

void CutCell(int column, int row) {
  CopyCell(column, row);
  PutTextInCell(column, row, "");
}

bool PasteIntoCell(int column, int row) {
  if (!CellCopy.held) return false;
  PutTextInCell(column, row, TextView(CellCopy.text));
  return true;
}
