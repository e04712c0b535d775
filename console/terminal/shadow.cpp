#include "console/terminal/shadow.h"

namespace {

// A cell the terminal shows: the model's cell sent there, which tells at once that an unchanged
// cell needs nothing, and its look, which the model's cells are compared with otherwise.
struct ShownCell {
  ScreenCell cell;
  Look look;
};

// Written by SetTerminalSize, ForgetShownCells, NoteShownCellsKnown and NoteCellShown; read
// through the procedures of the header.
struct Shadow {
  int columns = kMinimumColumns;
  int rows = kScreenRows;
  bool known = false;                            // false: every cell counts as changed
  ShownCell cells[kScreenRows][kScreenColumns];  // what the terminal shows, by its rows
};

Shadow Shown;

// On a terminal of 24 rows the status line (the model's row 25) takes the place of the table's
// bottom border (row 24): the key hints, the unsaved mark and the prompts' warnings matter more
// than a line. On 25 rows or more each row shows its own.
constexpr int kBottomBorderRow = kMinimumRows - 1;
constexpr int kStatusLineRow = kScreenRows - 1;

bool StatusLineOnLastRow() {
  return Shown.rows < kScreenRows;
}

bool TerminalShowsCell(int row, int column) {
  const ScreenCell& cell = ModelCell(row, column);
  const ShownCell& shown = Shown.cells[row][column];
  if (SameCell(shown.cell, cell)) return true;
  return SameLook(shown.look, LookOf(cell));
}

}  // namespace

void SetTerminalSize(int columns, int rows) {
  Shown.columns = columns;
  Shown.rows = rows;
}

int TerminalColumns() {
  return Shown.columns;
}

int TerminalRows() {
  return Shown.rows;
}

bool TerminalFitsScreen() {
  return Shown.columns >= kMinimumColumns && Shown.rows >= kMinimumRows;
}

int ShownRows() {
  return StatusLineOnLastRow() ? kMinimumRows : kScreenRows;
}

const ScreenCell& ModelCell(int row, int column) {
  const bool status = StatusLineOnLastRow() && row == kBottomBorderRow;
  return Screen.cells[status ? kStatusLineRow : row][column];
}

int ShownRowOf(int model_row) {
  if (!StatusLineOnLastRow()) return model_row;
  if (model_row == kStatusLineRow) return kBottomBorderRow;
  return model_row == kBottomBorderRow ? -1 : model_row;
}

bool ShownCellsKnown() {
  return Shown.known;
}

void ForgetShownCells() {
  Shown.known = false;
}

void NoteShownCellsKnown() {
  Shown.known = true;
}

const Look& ShownLook(int row, int column) {
  return Shown.cells[row][column].look;
}

void NoteCellShown(int row, int column, const Look& look) {
  Shown.cells[row][column] = ShownCell{ModelCell(row, column), look};
}

bool SameCell(const ScreenCell& a, const ScreenCell& b) {
  return a.glyph == b.glyph && a.foreground == b.foreground && a.background == b.background;
}

bool CellChanged(int row, int column) {
  return !Shown.known || !TerminalShowsCell(row, column);
}

bool AnyCellChanged() {
  for (int row = 0; row < ShownRows(); ++row)
    for (int column = 0; column < kScreenColumns; ++column)
      if (CellChanged(row, column)) return true;
  return false;
}
