// The grid editor: moves the highlight over the 3 x 16 cells, edits, saves, switches links and
// ends the pass.
#pragma once

#include <cstdint>

// A cell of the grid; row r lies on screen row r + 7 (screen/frame.h has the columns).
struct Cell {
  std::uint16_t column = 1;  // 1 Track String, 2 Reply String, 3 MH
  std::uint16_t row = 1;     // 1-16
};

// Written only by edit/grid.cpp; reset to column 1, row 1 each time the editor starts.
extern Cell CurrentCell;

// Runs until the pass ends; PassResult then holds 1 (open another file) or 2 (quit).
void RunGridEditor();
