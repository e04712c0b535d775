#include "screen/cells.h"

#include "console/screen.h"
#include "track/table.h"

unsigned char CellGlyph(int column, unsigned char byte) {
  constexpr unsigned char kCarriageReturn = 13;
  return column == 2 && byte == kCarriageReturn ? kCarriageReturnMark : byte;
}

void DrawCellText(int column, std::string_view text) {
  for (char c : text) WriteGlyph(CellGlyph(column, static_cast<unsigned char>(c)));
}

void DrawShadedCell(int column, int row, std::string_view text) {
  GotoXY(CellScreenColumn(column), CellScreenRow(row));
  DrawCellText(column, text);
  for (int i = static_cast<int>(text.size()); i < CellWidth(column); ++i) WriteGlyph(kEmptyMark);
}

MHDisplay MHDisplayText(unsigned char mh) {
  if (mh >= 100) return MHDisplay{{'#', '#'}, 2};
  if (mh >= 10)
    return MHDisplay{{static_cast<char>('0' + mh / 10), static_cast<char>('0' + mh % 10)}, 2};
  return MHDisplay{{static_cast<char>('0' + mh), 0}, 1};
}

void DrawTableRow(int row) {
  SetForeground(kWhite);
  const TrackEntry& entry = TrackTable.entries[row - 1];
  DrawShadedCell(1, row, FieldText(entry.track_string, kTrackStringWidth));
  DrawShadedCell(2, row, FieldText(entry.reply_string, kReplyStringWidth));
  const MHDisplay mh = MHDisplayText(entry.mh);
  DrawShadedCell(3, row, std::string_view(mh.chars, static_cast<std::size_t>(mh.length)));
}

void DrawTrackTable() {
  SetForeground(kWhite);
  for (int row = 1; row <= kEntryCount; ++row) {
    const TrackEntry& entry = TrackTable.entries[row - 1];
    GotoXY(CellScreenColumn(1), CellScreenRow(row));
    DrawCellText(1, FieldText(entry.track_string, kTrackStringWidth));
    GotoXY(CellScreenColumn(2), CellScreenRow(row));
    DrawCellText(2, FieldText(entry.reply_string, kReplyStringWidth));
    GotoXY(CellScreenColumn(3), CellScreenRow(row));
    const MHDisplay mh = MHDisplayText(entry.mh);
    WriteGlyphs(std::string_view(mh.chars, static_cast<std::size_t>(mh.length)));
  }
}
