#include "edit/select.h"

#include <cstring>

#include "console/screen.h"
#include "edit/history.h"
#include "screen/cells.h"
#include "screen/layout.h"
#include "track/table.h"

unsigned char EditBuffer[kEditBufferSize];
unsigned char SavedBuffer[kEditBufferSize];
Text<kMHWidth> MHText;

namespace {

// The MH text was rebuilt from a byte of 100 or more, which has no two-character form; until
// the user edits the cell its deselect keeps that byte as it was.
bool mh_overflow_shown = false;

// The bytes a cell draws from: its field, or MHText.
std::string_view CellSource(int column, int row) {
  TrackEntry& entry = TrackTable.entries[row - 1];
  switch (column) {
    case 1: return FieldText(entry.track_string, kTrackStringWidth);
    case 2: return FieldText(entry.reply_string, kReplyStringWidth);
    default: return TextView(MHText);
  }
}

// Draws the cell's text as its glyphs (a Reply String's 13 as «), then shading to its width.
void DrawCell(int column, int row, std::string_view text) {
  GotoXY(CellScreenColumn(column), CellScreenRow(row));
  DrawCellText(column, text);
  for (int i = static_cast<int>(text.size()); i < CellWidth(column); ++i) WriteGlyph(kEmptyMark);
}

void SetMHTextFromByte(std::uint8_t mh) {
  const MHDisplay shown = MHDisplayText(mh);
  SetText(MHText, std::string_view(shown.chars, static_cast<std::size_t>(shown.length)));
  mh_overflow_shown = mh >= 100;
}

// A character of an MH text counts as its digit value, anything but a digit as 0.
int DigitValue(unsigned char c) {
  const char text[1] = {static_cast<char>(c)};
  return static_cast<int>(NumberFromText(std::string_view(text, 1)));
}

// The MH byte of the text shown: first x 10 + second for two characters, so always 0-99.
std::uint8_t MHFromText() {
  if (MHText.length == 0) return 0;
  if (MHText.length == 1) return static_cast<std::uint8_t>(DigitValue(MHText.chars[0]));
  return static_cast<std::uint8_t>(DigitValue(MHText.chars[0]) * 10 + DigitValue(MHText.chars[1]));
}

}  // namespace

void SelectCell(int column, int row) {
  SetForeground(kWhite);
  SetBackground(kRed);
  if (column == 3) SetMHTextFromByte(TrackTable.entries[row - 1].mh);
  const std::string_view text = CellSource(column, row);
  DrawCell(column, row, text);
  std::memset(SavedBuffer, 0, sizeof SavedBuffer);
  std::memcpy(SavedBuffer, text.data(), text.size());
  std::memcpy(EditBuffer, SavedBuffer, sizeof EditBuffer);
}

void CommitCell(int column, int row) {
  SetForeground(kWhite);
  SetBackground(kBlack);
  TrackEntry& entry = TrackTable.entries[row - 1];
  const TrackEntry before = entry;
  if (std::memcmp(EditBuffer, SavedBuffer, sizeof EditBuffer) != 0) {
    const std::string_view edited = FieldText(EditBuffer, CellWidth(column));
    switch (column) {
      case 1: StoreFieldText(entry.track_string, kTrackStringWidth, edited); break;
      case 2: StoreFieldText(entry.reply_string, kReplyStringWidth, edited); break;
      default:
        SetText(MHText, edited);
        mh_overflow_shown = false;
        break;
    }
  }
  if (column == 3 && !mh_overflow_shown) entry.mh = MHFromText();
  RecordCommit(column, row, before);
  DrawCell(column, row, CellSource(column, row));
}
