// Copying a grid cell's text, cutting it and pasting it into a cell: Ctrl+Ins (or Alt+6),
// Shift+Del (or Ctrl+K) and Ctrl+U in the grid. The copy is one text that the program keeps for
// its whole run, across links and families, so that a reply can go from one family to another;
// each copy is also offered to the system clipboard (console/backend.h) as the cell shows it.
#pragma once

#include "console/text.h"
#include "track/table.h"

// The copied text: a Track or Reply String's bytes up to its first zero byte, as they are (a
// Reply String's 13 stays 13), or an MH byte's decimal digits. held is false until the first
// copy; a copy of an empty cell holds the empty text. Written by CopyCell and CutCell; read by
// PasteIntoCell.
struct CellCopyRecord {
  bool held = false;
  Text<kWidestFieldWidth> text;
};
extern CellCopyRecord CellCopy;

// Copies the text of the cell (column 1-3, row 1-16); the table does not change.
void CopyCell(int column, int row);

// Copies the cell's text, then empties the cell (an MH cell stores 0): one change, which one
// undo takes back. The cell is drawn plain, white on black, and those colours are left set.
void CutCell(int column, int row);

// Puts the copied text into the cell in place of its own, as one change (edit/cell_put.h: cut to
// the cell's width; an MH cell takes its digits). The cell is drawn plain as CutCell leaves it.
// False, with nothing changed, when nothing has been copied yet.
bool PasteIntoCell(int column, int row);
