// Selecting a grid cell (drawing it highlighted and copying its text into the edit buffers)
// and committing it (writing a changed buffer into the TrackTable and drawing it plain).
#pragma once

#include <cstdint>

#include "console/text.h"
#include "screen/layout.h"
#include "track/table.h"

constexpr int kEditBufferSize = 40;

// The text of the selected cell in two copies: edit_buffer, the working copy, and saved_buffer,
// the text as it was selected. Positions 1-40 are [0]-[39]; zero after the text. Both are
// filled by SelectCell and read by CommittedEntry, for CommitCell and for the cell editor's
// rescue copy; the working copy is also edited by EditCellField, which restores it from the
// saved copy on a cancel, and filled by PutTextInCell with the text a paste or a cut puts in the
// cell. The grid editor zeroes both when it starts.
struct CellBuffersRecord {
  unsigned char edit_buffer[kEditBufferSize];
  unsigned char saved_buffer[kEditBufferSize];
};
extern CellBuffersRecord CellBuffers;

// What SelectCell selected, for the CommitCell that follows it: the cell (column 1-3, row 1-16)
// and the MH byte of its entry as the select found it.
struct SelectedCell {
  int column = 1;
  int row = 1;
  std::uint8_t mh_byte = 0;
};

// Draws the cell selected, white on red, and copies its text into both CellBuffers: a field's
// text, or for an MH cell the decimal digits of its byte (an overflow mark for 100-255,
// which have no two-character form). Leaves the colours white on red, which the cell editor draws
// with.
SelectedCell SelectCell(int column, int row);

// The entry of the cell that SelectCell selected as CommitCell would leave it now, from
// CellBuffers.edit_buffer; the TrackTable is not changed. The cell editor hands it to the rescue of
// unsaved edits while its edit is open (track/rescue.h).
TrackEntry CommittedEntry(const SelectedCell& selected);

// Commits the edit of the cell that SelectCell selected, and draws it unselected. An edit_buffer
// that differs from saved_buffer is written into the TrackTable: a field's text, or an MH cell's
// typed text as its number (each character its digit, others 0: "07" gives 7, "4x" 40); an MH
// cell without an edit keeps the byte it had. The cell is drawn white on black, from its field or,
// for an MH cell, as typed (the next select shows the number); those colours are left. A change
// of the field is recorded for undo (edit/history.h). The cell's edit is then no longer open
// (EndOpenCellEdit of track/rescue.h).
void CommitCell(const SelectedCell& selected);
