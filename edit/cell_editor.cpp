#include "edit/cell_editor.h"

#include <cstring>

#include "edit/field_editor.h"
#include "edit/select.h"
#include "screen/layout.h"

FieldEnd EditCellField(int column) {
  const int width = CellWidth(column);
  int length = 0;
  while (length < kEditBufferSize && CellBuffers.edit_buffer[length] != 0) ++length;
  if (length > width) length = width;  // never more than the cell holds
  const FieldRules rules{FieldEnding::kByF10OrF9, /*starts_in_insert=*/false,
                         /*shows_mode=*/true, /*glyph_column=*/column, Place::kCellEditor};
  const FieldEnd end = EditField(CellBuffers.edit_buffer, width, length, rules);
  if (end == FieldEnd::kCancelled)
    std::memcpy(CellBuffers.edit_buffer, CellBuffers.saved_buffer, sizeof CellBuffers.edit_buffer);
  return end;
}
