/*
 * Sends a whole text through the edit buffer and commit that typed edits use: select the cell,
 * fill the buffer, commit.
 */
#include "edit/cell_put.h"

#include <cstring>

#include "edit/select.h"
#include "screen/layout.h"
#include "track/table.h"

namespace {

// The bytes of text that a cell of the column keeps, into the zeroed CellBuffers.edit_buffer.
void FillEditBuffer(int column, std::string_view text) {
  // The zeros left after a shorter text mark its end.
  std::memset(CellBuffers.edit_buffer, 0, sizeof CellBuffers.edit_buffer);
  const std::size_t width = static_cast<std::size_t>(CellWidth(column));
  const bool digits_only = !IsTextField(FieldNumbered(column));
  std::size_t length = 0;
  for (const char c : text) {
    if (length == width) break;
    // A skipped character uses up no width: "a1b23" leaves "12" in an MH cell.
    if (digits_only && (c < '0' || c > '9')) continue;
    CellBuffers.edit_buffer[length++] = static_cast<unsigned char>(c);
  }
}

}  // namespace

void PutTextInCell(int column, int row, std::string_view text) {
  const SelectedCell selected = SelectCell(column, row);
  FillEditBuffer(column, text);
  CommitCell(selected);
}
