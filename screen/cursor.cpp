#include "screen/cursor.h"

#include "console/screen.h"

bool ColourDisplay = true;
CursorShapeSet CursorShapes;

void InitCursorShapes() {
  ColourDisplay = CurrentVideoMode() != kMonochromeVideoMode;
  CursorShapes.hidden = 0x2000;
  CursorShapes.standard = ExchangeCursorShape(CursorShapes.hidden);
  if (ColourDisplay) {
    CursorShapes.overwrite = 0x0607;
    CursorShapes.insert = 0x0004;
  } else {
    CursorShapes.overwrite = 0x0B0C;
    CursorShapes.insert = 0x090C;
  }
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
