// The grid editor: moves the highlight over the 3 x 16 cells, edits, saves, switches links and
// ends the pass.
#pragma once

#include <cstdint>

#include "track/storage.h"

// How a pass ends, as the grid editor returns it.
enum class PassOutcome : std::uint8_t {
  kOpenAnother,  // F9 or Ctrl+A: another file is opened; nothing is saved
  kQuit,         // Esc or Ctrl+B without saving, F10 after saving: the program ends
};

// A cell of the grid; screen/layout.h has where it lies on screen.
struct Cell {
  std::uint16_t column = 1;  // 1 Track String, 2 Reply String, 3 MH
  std::uint16_t row = 1;     // 1-16
};

// The highlighted cell. Written by the grid editor: set to column 1, row 1 each time it starts,
// moved by its arrow keys, put on the cell that U or R changed and on the cell a find found, and
// moved with the entry by Ctrl+Up and Ctrl+Down. Read by the grid editor, and by the session
// checks of the tests.
extern Cell CurrentCell;

// Runs until a key ends the pass, and returns how it ended. The opening of the pass's file says
// whether it was just created, which the status line then says.
PassOutcome RunGridEditor(Opening opening);
