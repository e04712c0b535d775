// The cursor's moves on the terminal: where the cursor stands after a glyph, and the shortest
// sequence the capabilities offer from where it stands to a cell. It knows nothing of what the
// cells show or how they look: the drawing (console/terminal/render.h) says where the cursor is,
// where it must go and how wide the terminal is.
#pragma once

#include "console/terminal/entry.h"

// Where the terminal's cursor is, rows and columns counted from 0. After a glyph in the last
// column the terminal holds the wrap back until the next glyph (xenl): the cursor is still on
// that row but only a glyph (to the start of the next row), cr or an absolute move say where it
// goes next.
struct TerminalCursor {
  bool known = false;
  bool wrap_pending = false;
  int row = 0;
  int column = 0;
};

// Whether the cursor is known to stand on the cell, with no wrap pending.
bool CursorAt(const TerminalCursor& at, int row, int column);

// Moves the cursor as a glyph written at the row and column of a terminal `columns` wide does:
// to the next column, or at the last one as the margins say (the wrap held back, done at once,
// or not known).
void StepAfterGlyph(TerminalCursor& at, int row, int column, int columns);

// The shortest sequence that takes the cursor to the cell: the absolute move (cup, or home for
// the first cell), or a move along the row and then up or down, each by its count or by steps of
// one. Empty when the cursor is there already, or when a glyph follows (glyph_follows) and the
// wrap it holds back leads there. From a place not known only the absolute moves count.
Bytes CheapestMove(const TerminalCursor& from, int row, int column, bool glyph_follows);
