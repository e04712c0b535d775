// The shadow copy of what the terminal shows: its size, which of its rows show which rows of the
// screen model, and each cell as the drawing last sent it, with the look it shows in on this
// terminal (console/terminal/pen.h). An update sends only the cells whose look differs from the
// shadow (console/terminal/render.h). The size is written by the terminal's owner as it follows
// the window (console/terminal/life.cpp), the cells by the drawing as it sends them. Rows and
// columns count from 0 here, as the terminal's moves do.
#pragma once

#include "console/screen.h"
#include "console/terminal/pen.h"

// The least window the screen is shown in: on a terminal of 24 rows the status line (row 25)
// is shown on row 24, in place of the table's bottom border.
constexpr int kMinimumColumns = 80;
constexpr int kMinimumRows = 24;

// The terminal's size in cells (already clamped to what a terminal can be). The model's 80 x 25
// sit at the top left; on a terminal of 24 rows the status line takes the bottom border's row.
void SetTerminalSize(int columns, int rows);
int TerminalColumns();
int TerminalRows();
// At least kMinimumColumns x kMinimumRows.
bool TerminalFitsScreen();

// How many of the terminal's rows show the screen: all 25, or 24 with the status line on the last.
int ShownRows();
// The model's cell that the terminal's row and column show.
const ScreenCell& ModelCell(int row, int column);
// The terminal's row that shows the model's row, or -1 when none does.
int ShownRowOf(int model_row);

// Whether the shadow holds what the terminal shows. It does not from ForgetShownCells (the
// terminal was just taken, resized, cleared or written over) until the drawing has sent every
// cell and says so with NoteShownCellsKnown; meanwhile every cell counts as changed.
bool ShownCellsKnown();
void ForgetShownCells();
void NoteShownCellsKnown();

// The look the terminal shows the cell in, as the drawing last sent it.
const Look& ShownLook(int row, int column);
// The drawing has sent the model's cell there in the look, which is the cell's (LookOf).
void NoteCellShown(int row, int column, const Look& look);

bool SameCell(const ScreenCell& a, const ScreenCell& b);
// Whether the model's cell must go out: the shadow is not known, or the terminal shows that
// cell in another look. Cells that differ may look the same on this terminal (fewer colours, no
// UTF-8: console/terminal/pen.h), and then the terminal shows them already.
bool CellChanged(int row, int column);
// Whether any cell of the rows shown has changed.
bool AnyCellChanged();
