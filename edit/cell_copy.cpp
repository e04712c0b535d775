#include "edit/cell_copy.h"

#include "console/backend.h"
#include "edit/cell_put.h"
#include "screen/cells.h"

CellCopyRecord CellCopy;

namespace {

// The cell's text as the table holds it: a text field's bytes, or MH in decimal, all of its
// digits (an MH of 100-255 shows as a mark, but its value is what a paste elsewhere needs).
Text<kReplyStringWidth> TextOfCell(int column, int row) {
  const TrackEntry& entry = TrackTable.entries[row - 1];
  Text<kReplyStringWidth> text;
  switch (column) {
    case 1: SetText(text, FieldText(entry.track_string, kTrackStringWidth)); break;
    case 2: SetText(text, FieldText(entry.reply_string, kReplyStringWidth)); break;
    default: SetText(text, TextView(DecimalText(entry.mh))); break;
  }
  return text;
}

// The clipboard gets the text as the cell shows it: a Reply String's 13 as «.
void OfferAsShown(int column, const Text<kReplyStringWidth>& text) {
  Text<kReplyStringWidth> shown;
  for (const char c : TextView(text))
    AppendChar(shown, CellGlyph(column, static_cast<unsigned char>(c)));
  OfferToClipboard(TextView(shown));
}

}  // namespace

void CopyCell(int column, int row) {
  CellCopy.text = TextOfCell(column, row);
  CellCopy.held = true;
  OfferAsShown(column, CellCopy.text);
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
