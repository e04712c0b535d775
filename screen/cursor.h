// The cursor shapes: hidden while the user moves over the grid, the console's own shape in the
// prompts, and a shape that tells insert from overwrite in the cell editor. A shape is a 16-bit
// word, start scan line in the high byte and end scan line in the low byte; bit 5 of the start
// byte hides the cursor. The words of each kind of display come from console/cursor_shape.h.
#pragma once

#include <cstdint>

#include "console/cursor_shape.h"

struct CursorShapeSet {
  std::uint16_t hidden = kHiddenCursorBit;
  std::uint16_t standard = 0;  // the console's shape for the text mode, read at start-up
  std::uint16_t overwrite = 0;
  std::uint16_t insert = 0;
};

// Both written once by InitCursorShapes. ColourDisplay is false on the monochrome video mode 7;
// the program does not read it (the shapes already differ by display), the tests do to see which
// display was found. CursorShapes is read by the prompts and the grid editor (standard and
// hidden), by the help and RefreshClock (hidden) and by ApplyEditCursor (overwrite and insert).
extern bool ColourDisplay;
extern CursorShapeSet CursorShapes;

// Reads the video mode, fills CursorShapes and hides the cursor. Called once at start-up, after
// the switch to 80 x 25 colour text.
void InitCursorShapes();

void SetCursorShape(std::uint16_t shape);
std::uint16_t GetCursorShape();
// Sets the shape and returns the one it replaced.
std::uint16_t ExchangeCursorShape(std::uint16_t shape);

// The cell editor's shape for its mode: the insert shape in insert mode, the overwrite shape
// otherwise.
void ApplyEditCursor(bool insert_mode);
