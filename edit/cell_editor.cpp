#include "edit/cell_editor.h"

#include <cstring>

#include "edit/field_editor.h"
#include "edit/select.h"
#include "screen/layout.h"

void EditCellField(int column) {
  const int width = CellWidth(column);
  int length = 0;
  while (length < kEditBufferSize && EditBuffer[length] != 0) ++length;
  if (length > width) length = width;  // never more than the cell holds
  const FieldRules rules{FieldEnding::kByHeldCode, /*starts_in_insert=*/false,
                         /*ins_shows_mode=*/true, /*glyph_column=*/column};
  if (EditField(EditBuffer, width, length, rules) == FieldEnd::kCancelled)
    std::memcpy(EditBuffer, SavedBuffer, sizeof EditBuffer);
}
