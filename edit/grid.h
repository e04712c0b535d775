// The grid editor: moves the highlight over the 3 x 16 cells, edits, saves, switches links and
// ends the pass.
#pragma once

#include <cstdint>

#include "edit/ending.h"

// How a pass ends, as the grid editor returns it (the held-code rule of edit/ending.h).
constexpr std::uint8_t kPassOpenAnother = kFirstEnd;  // F9 or Ctrl+A: another file is opened
constexpr std::uint8_t kPassQuit = kSecondEnd;        // Esc, F10 or Ctrl+B: the program ends

// A cell of the grid; screen/layout.h has where it lies on screen.
struct Cell {
  std::uint16_t column = 1;  // 1 Track String, 2 Reply String, 3 MH
  std::uint16_t row = 1;     // 1-16
};

// The highlighted cell. Written only by RunGridEditor, which sets it to column 1, row 1 each time
// it starts; read by the grid editor's commands, and by the session checks of the tests.
extern Cell CurrentCell;

// Runs until the pass ends and returns how: kPassOpenAnother or kPassQuit. It holds the code of
// the key it read last in one byte, and returns when that byte holds one of the two.
std::uint8_t RunGridEditor();
