#include "edit/cell_editor.h"

#include <cstring>
#include <optional>

#include "edit/field_editor.h"
#include "screen/layout.h"
#include "track/rescue.h"

FieldEnd EditCellField(const SelectedCell& selected) {
  const int width = CellWidth(selected.column);
  int length = 0;
  while (length < kEditBufferSize && CellBuffers.edit_buffer[length] != 0) ++length;
  if (length > width) length = width;  // never more than the cell holds
  const FieldRules rules{FieldEnding::kByF10OrF9, /*starts_in_insert=*/false,
                         /*shows_mode=*/true, /*glyph_column=*/selected.column, Place::kCellEditor};
  FieldEdit edit = StartFieldEdit(CellBuffers.edit_buffer, width, length, rules);
  std::optional<FieldEnd> end;
  do {
    // Between keys the buffer is whole: what a signal or a crash during the next key finds.
    KeepOpenCellEdit(selected.column, selected.row, CommittedEntry(selected));
    end = EditFieldKey(edit);
  } while (!end);
  if (*end == FieldEnd::kCancelled)
    std::memcpy(CellBuffers.edit_buffer, CellBuffers.saved_buffer, sizeof CellBuffers.edit_buffer);
  // Kept or dropped, the edit stays open for the rescue until CommitCell has put it in the
  // table: as it now stands, the text to keep or the cell as it was.
  KeepOpenCellEdit(selected.column, selected.row, CommittedEntry(selected));
  return *end;
}
