/*
 * Both directions scan kCursorShapeTable, so a row added there serves both.
 */
#include "console/cursor_shape.h"

std::uint16_t CursorShapeWord(CursorLook look, DisplayKind display) {
  for (const CursorShapeWords& row : kCursorShapeTable)
    if (row.look == look) return display == DisplayKind::kMonochrome ? row.monochrome : row.colour;
  return kHiddenCursorBit;
}

CursorLook LookOfCursorShape(std::uint16_t shape) {
  // Tested before the table, so 0x2607 is hidden although its other bits match kOverwrite.
  if ((shape & kHiddenCursorBit) != 0) return CursorLook::kHidden;
  for (const CursorShapeWords& row : kCursorShapeTable)
    if (row.colour == shape || row.monochrome == shape) return row.look;
  return CursorLook::kStandard;
}
