/*
 * Sets, reads and swaps the console's cursor shape. InitCursorShapes has to run before
 * ApplyEditCursor, which picks its word from the set filled there.
 */
#include "screen/cursor.h"

#include "console/cursor_shape.h"
#include "console/screen.h"

bool ColourDisplay = true;
CursorShapeSet CursorShapes;

void InitCursorShapes() {
  const DisplayKind display = DisplayOfVideoMode(CurrentVideoMode());
  ColourDisplay = display == DisplayKind::kColour;
  CursorShapes.hidden = CursorShapeWord(CursorLook::kHidden, display);
  // One call saves the console's own shape and hides the cursor, so the hidden word must be filled
  // first. Run again with the cursor hidden, it would save the hidden shape as the standard one.
  CursorShapes.standard = ExchangeCursorShape(CursorShapes.hidden);
  CursorShapes.overwrite = CursorShapeWord(CursorLook::kOverwrite, display);
  CursorShapes.insert = CursorShapeWord(CursorLook::kInsert, display);
}

void SetCursorShape(std::uint16_t shape) {
  SetConsoleCursorShape(shape);
}

std::uint16_t GetCursorShape() {
  return ReadConsoleCursorShape();
}

std::uint16_t ExchangeCursorShape(std::uint16_t shape) {
  const std::uint16_t previous = GetCursorShape();
  SetCursorShape(shape);
  return previous;
}

void ApplyEditCursor(bool insert_mode) {
  SetCursorShape(insert_mode ? CursorShapes.insert : CursorShapes.overwrite);
}
