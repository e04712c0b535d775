// The grid editor: moves the highlight over the 3 x 16 cells, edits, saves, switches links and
// ends the pass.
#pragma once

#include <cstdint>

struct CellPosition {
  std::uint16_t column = 1;  // 1 Track String, 2 Reply String, 3 MH
  std::uint16_t row = 1;     // 1-16
};

// Written only by edit/grid.cpp; reset to column 1, row 1 each time the editor starts.
extern CellPosition CurrentCell;

// Runs until the pass ends; PassResult then holds 1 (open another file) or 2 (quit).
void RunGridEditor();
