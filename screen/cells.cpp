/*
 * Turns table entries into the characters the grid shows and draws them at the places the layout
 * gives. Drawing and CellTextGlyphs both pass each byte through CellGlyph, so a text searched or
 * copied matches what the screen shows. Columns and rows count from 1 and are not checked here.
 */
#include "screen/cells.h"

#include "console/screen.h"

unsigned char CellGlyph(int column, unsigned char byte) {
  constexpr unsigned char kCarriageReturn = 13;
  const bool reply = FieldNumbered(column) == EntryField::kReplyString;
  return reply && byte == kCarriageReturn ? kCarriageReturnMark : byte;
}

CellText CellTextGlyphs(int column, std::string_view text) {
  CellText glyphs;
  for (const char c : text) AppendChar(glyphs, CellGlyph(column, static_cast<unsigned char>(c)));
  return glyphs;
}

void DrawCellText(int column, std::string_view text) {
  for (char c : text) WriteGlyph(CellGlyph(column, static_cast<unsigned char>(c)));
}

void DrawShadedCell(int column, int row, std::string_view text) {
  GotoXY(CellScreenColumn(column), CellScreenRow(row));
  DrawCellText(column, text);
  // A 5-byte Track String in its 20-column cell gets 15 marks, a full one none. Nothing clips a
  // longer text, so it has to fit already.
  for (int i = static_cast<int>(text.size()); i < CellWidth(column); ++i) WriteGlyph(kEmptyMark);
}

CellText ShownCellText(const TrackEntry& entry, int column) {
  const EntryField field = FieldNumbered(column);
  CellText text;
  if (IsTextField(field)) {
    SetText(text, FieldText(entry, field));
  } else if (entry.mh >= 100) {
    // 99 still shows as its digits; 100 is the first value that would need a third column.
    SetText(text, "##");
  } else {
    SetText(text, TextView(DecimalText(entry.mh)));
  }
  return text;
}

void DrawTableRow(int row) {
  SetForeground(kWhite);
  const TrackEntry& entry = TrackTable.entries[row - 1];
  for (int column = 1; column <= kGridColumns; ++column)
    DrawShadedCell(column, row, TextView(ShownCellText(entry, column)));
}

// Shades nothing, so the cells must be shaded beforehand (FillEmptyCells), or the tail of a longer
// text stays visible.
void DrawTrackTable() {
  SetForeground(kWhite);
  for (int row = 1; row <= kEntryCount; ++row) {
    const TrackEntry& entry = TrackTable.entries[row - 1];
    for (int column = 1; column <= kGridColumns; ++column) {
      GotoXY(CellScreenColumn(column), CellScreenRow(row));
      DrawCellText(column, TextView(ShownCellText(entry, column)));
    }
  }
}
