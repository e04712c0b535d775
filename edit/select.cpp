#include "edit/select.h"

#include <cstring>

#include "console/screen.h"
#include "edit/history.h"
#include "screen/cells.h"
#include "screen/layout.h"
#include "track/rescue.h"
#include "track/table.h"

CellBuffersRecord CellBuffers;

namespace {

// After its commit an MH cell shows the text as typed: what CellBuffers.edit_buffer holds after an
// edit and, without one, what the select showed (the decimal digits of its byte).
std::string_view CommittedMHText() {
  return FieldText(CellBuffers.edit_buffer, kMHWidth);
}

// What a character of a typed MH text counts for: a digit its value, anything else 0 (where
// DigitValue of console/text.h tells a non-digit by -1).
int DigitOrZero(unsigned char c) {
  const char text[1] = {static_cast<char>(c)};
  return static_cast<int>(NumberFromText(std::string_view(text, 1)));
}

// The MH byte of a typed text: first x 10 + second for two characters, so always 0-99.
std::uint8_t MHFromText(std::string_view text) {
  const auto digit = [&](std::size_t i) {
    return DigitOrZero(static_cast<unsigned char>(text[i]));
  };
  if (text.empty()) return 0;
  if (text.size() == 1) return static_cast<std::uint8_t>(digit(0));
  return static_cast<std::uint8_t>(digit(0) * 10 + digit(1));
}

}  // namespace

SelectedCell SelectCell(int column, int row) {
  SetForeground(kWhite);
  SetBackground(kRed);
  const TrackEntry& entry = TrackTable.entries[row - 1];
  const CellText shown = ShownCellText(entry, column);
  const std::string_view text = TextView(shown);
  DrawShadedCell(column, row, text);
  std::memset(CellBuffers.saved_buffer, 0, sizeof CellBuffers.saved_buffer);
  std::memcpy(CellBuffers.saved_buffer, text.data(), text.size());
  std::memcpy(CellBuffers.edit_buffer, CellBuffers.saved_buffer, sizeof CellBuffers.edit_buffer);
  return SelectedCell{column, row, entry.mh};
}

TrackEntry CommittedEntry(const SelectedCell& selected) {
  const EntryField field = FieldNumbered(selected.column);
  TrackEntry entry = TrackTable.entries[selected.row - 1];
  const bool edited = std::memcmp(CellBuffers.edit_buffer, CellBuffers.saved_buffer,
                                  sizeof CellBuffers.edit_buffer) != 0;
  const std::string_view text = FieldText(CellBuffers.edit_buffer, CellWidth(selected.column));
  if (!IsTextField(field))
    entry.mh = edited ? MHFromText(text) : selected.mh_byte;
  else if (edited)
    StoreFieldText(entry, field, text);
  return entry;
}

void CommitCell(const SelectedCell& selected) {
  SetForeground(kWhite);
  SetBackground(kBlack);
  const int column = selected.column;
  const EntryField field = FieldNumbered(column);
  TrackEntry& entry = TrackTable.entries[selected.row - 1];
  const TrackEntry before = entry;
  entry = CommittedEntry(selected);
  // Only now that the table holds it is the cell's edit no longer open: a rescue in between
  // finds it in one of the two.
  EndOpenCellEdit();
  RecordCommit(column, selected.row, before);
  DrawShadedCell(column, selected.row,
                 IsTextField(field) ? FieldText(entry, field) : CommittedMHText());
}
