#include "console/terminal/render.h"

#include <cstdio>

#include "console/screen.h"
#include "console/terminal/cursor.h"
#include "console/terminal/entry.h"
#include "console/terminal/output.h"
#include "console/terminal/pen.h"
#include "console/terminal/runs.h"

namespace {

// Where the terminal's cursor is. After a glyph in the last column the terminal holds the wrap
// back until the next glyph (xenl): the cursor is still on that row but only a glyph (to the
// start of the next row), cr or an absolute move say where it goes next.
struct TerminalCursor {
  bool known = false;
  bool wrap_pending = false;
  int row = 0;
  int column = 0;
};

struct Picture {
  int columns = kMinimumColumns;
  int rows = kScreenRows;
  int shown_rows = kScreenRows;                    // rows of the terminal that show the screen
  bool shadow_valid = false;                       // false: the next update repaints everything
  ScreenCell shadow[kScreenRows][kScreenColumns];  // what the terminal shows, by its rows
  Pen pen;
  TerminalCursor cursor;
  int bells_rung = 0;
  // The model's cursor as the last update sent it: its cell and shape word.
  int cursor_row = 0;
  int cursor_column = 0;
  std::uint16_t cursor_shape = 0;
};

Picture Shown;

// On a terminal of 24 rows the status line (the model's row 25) takes the place of the table's
// bottom border (row 24): the key hints, the unsaved mark and the prompts' warnings matter more
// than a line. On 25 rows or more each row shows its own. Rows here count from 0.
constexpr int kBottomBorderRow = kMinimumRows - 1;
constexpr int kStatusLineRow = kScreenRows - 1;

bool StatusLineOnLastRow() {
  return Shown.shown_rows < kScreenRows;
}

// The model's cell that the terminal's row and column show.
const ScreenCell& ModelCell(int row, int column) {
  const bool status = StatusLineOnLastRow() && row == kBottomBorderRow;
  return Screen.cells[status ? kStatusLineRow : row][column];
}

// The terminal's row that shows the model's row, or -1 when none does.
int ShownRowOf(int model_row) {
  if (!StatusLineOnLastRow()) return model_row;
  if (model_row == kStatusLineRow) return kBottomBorderRow;
  return model_row == kBottomBorderRow ? -1 : model_row;
}

// Repeats a one-step move; empty when there is no such step.
Bytes Repeated(const char* step, int count) {
  Bytes one = Expand(step);
  Bytes bytes;
  if (one.length == 0) return bytes;
  for (int i = 0; i < count; ++i)
    if (!AppendBytes(bytes, one)) return Bytes{};
  return bytes;
}

// Keeps the candidate when it exists and is shorter than the best so far.
void Consider(const Bytes& candidate, bool exists, Bytes& best, bool& found) {
  if (!exists || (found && candidate.length >= best.length)) return;
  best = candidate;
  found = true;
}

// The shortest way along the cursor's row to the column; false when there is none from there.
bool HorizontalMove(const TerminalCursor& from, int column, Bytes& best) {
  bool found = false;
  const int distance = column - from.column;
  if (!from.wrap_pending && distance == 0) Consider(Bytes{}, true, best, found);
  if (column == 0)
    Consider(Expand(Capabilities.to_line_start), Capabilities.to_line_start, best, found);
  Consider(Expand(Capabilities.to_column, column), Capabilities.to_column, best, found);
  if (from.wrap_pending) return found;  // relative moves are not reliable from there
  if (distance > 0) {
    Consider(Expand(Capabilities.right, distance), Capabilities.right, best, found);
    if (distance <= 4)
      Consider(Repeated(Capabilities.right_one, distance), Capabilities.right_one, best, found);
  } else if (distance < 0) {
    Consider(Expand(Capabilities.left, -distance), Capabilities.left, best, found);
    if (distance >= -4)
      Consider(Repeated(Capabilities.left_one, -distance), Capabilities.left_one, best, found);
  }
  return found;
}

// The shortest way up or down to the row, keeping the column.
bool VerticalMove(const TerminalCursor& from, int row, Bytes& best) {
  bool found = false;
  const int distance = row - from.row;
  if (distance == 0) Consider(Bytes{}, true, best, found);
  Consider(Expand(Capabilities.to_row, row), Capabilities.to_row, best, found);
  if (distance > 0) {
    Consider(Expand(Capabilities.down, distance), Capabilities.down, best, found);
    if (distance <= 8)
      Consider(Repeated(Capabilities.down_one, distance), Capabilities.down_one, best, found);
  } else if (distance < 0) {
    Consider(Expand(Capabilities.up, -distance), Capabilities.up, best, found);
    if (distance >= -8)
      Consider(Repeated(Capabilities.up_one, -distance), Capabilities.up_one, best, found);
  }
  return found;
}

// The shortest sequence that takes a cursor from there to the cell. With a glyph to follow, a
// pending wrap to the start of the next row costs nothing.
Bytes CheapestMove(const TerminalCursor& from, int row, int column, bool glyph_follows) {
  Bytes best = Expand(Capabilities.move_to, row, column);
  bool found = true;
  if (row == 0 && column == 0)
    Consider(Expand(Capabilities.to_home), Capabilities.to_home, best, found);
  if (!from.known) return best;
  if (glyph_follows && from.wrap_pending && row == from.row + 1 && column == 0) return Bytes{};
  Bytes horizontal;
  Bytes vertical;
  // Along the row first: that also settles a pending wrap before moving down.
  if (HorizontalMove(from, column, horizontal) && VerticalMove(from, row, vertical) &&
      AppendBytes(horizontal, vertical))
    Consider(horizontal, true, best, found);
  return best;
}

Bytes CheapestMove(int row, int column, bool glyph_follows) {
  return CheapestMove(Shown.cursor, row, column, glyph_follows);
}

bool CursorAt(int row, int column) {
  const TerminalCursor& at = Shown.cursor;
  return at.known && !at.wrap_pending && at.row == row && at.column == column;
}

// Where a cursor is after a glyph in the column.
void StepAfterGlyph(TerminalCursor& at, int row, int column) {
  at.row = row;
  if (column + 1 < Shown.columns) {
    at.column = column + 1;
  } else if (Capabilities.auto_margins && Capabilities.wrap_pending) {
    at.column = column;
    at.wrap_pending = true;
  } else if (Capabilities.auto_margins) {
    at.row = row + 1;
    at.column = 0;
  } else {
    at.known = false;  // left at the margin, as far as anyone knows
  }
}

void StepAfterGlyph(int row, int column) {
  StepAfterGlyph(Shown.cursor, row, column);
}

void MoveTo(int row, int column, bool glyph_follows) {
  if (CursorAt(row, column)) return;
  const Bytes move = CheapestMove(row, column, glyph_follows);
  // Without msgr, attributes are switched off before a move.
  if (!Capabilities.moves_keep_attributes && Shown.pen.known &&
      (Shown.pen.look.bold || Shown.pen.look.reverse)) {
    Output(AttributesOffSequence());
    NotePenAfterAttributesOff(Shown.pen);
  }
  Output(move);
  Shown.cursor = TerminalCursor{true, false, row, column};
}

// Writing the unchanged cells between the cursor and the column again, in their own looks:
// the bytes, and the pen they leave. False when that is not possible or longer than limit.
bool Bridge(int row, int column, std::size_t limit, Bytes& bytes, Pen& pen) {
  const TerminalCursor& at = Shown.cursor;
  if (!at.known || at.wrap_pending || at.row != row || at.column >= column) return false;
  for (int gap = at.column; gap < column; ++gap) {
    const Look look = LookOf(Shown.shadow[row][gap]);
    AppendPenChange(pen, look, bytes);
    if (!AppendBytes(bytes, look.text, look.length) || bytes.length >= limit) return false;
  }
  return true;
}

std::size_t PenChangeCost(Pen pen, const Look& want) {
  Bytes change;
  AppendPenChange(pen, want, change);
  return change.length;
}

// Brings the cursor to the cell and the pen to its look, by a move or by a bridge.
void ReachCell(int row, int column, const Look& want) {
  if (CursorAt(row, column)) return;
  const std::size_t by_move =
      CheapestMove(row, column, true).length + PenChangeCost(Shown.pen, want);
  Bytes bridge;
  Pen pen = Shown.pen;
  if (Shown.shadow_valid && Bridge(row, column, by_move, bridge, pen) &&
      bridge.length + PenChangeCost(pen, want) < by_move) {
    Output(bridge);
    Shown.pen = pen;
    Shown.cursor.column = column;
    return;
  }
  MoveTo(row, column, true);
}

// The one cell a terminal that wraps at once (am without xenl) cannot write without scrolling.
bool WouldScroll(int row, int column) {
  return Capabilities.auto_margins && !Capabilities.wrap_pending && row == Shown.rows - 1 &&
         column == Shown.columns - 1;
}

void DrawCell(int row, int column) {
  const ScreenCell& cell = ModelCell(row, column);
  Shown.shadow[row][column] = cell;
  if (WouldScroll(row, column)) return;
  const Look want = LookOf(cell);
  ReachCell(row, column, want);
  Bytes change;
  AppendPenChange(Shown.pen, want, change);
  Output(change);
  Output(want.text, want.length);
  StepAfterGlyph(row, column);
}

bool SameCell(const ScreenCell& a, const ScreenCell& b) {
  return a.glyph == b.glyph && a.foreground == b.foreground && a.background == b.background;
}

bool TerminalShowsCell(int row, int column) {
  const ScreenCell& cell = ModelCell(row, column);
  const ScreenCell& shown = Shown.shadow[row][column];
  if (SameCell(shown, cell)) return true;
  return SameLook(LookOf(shown), LookOf(cell));
}

bool CellChanged(int row, int column) {
  return !Shown.shadow_valid || !TerminalShowsCell(row, column);
}

// Cells of one look along a row: from a changed cell to the last changed cell before another
// look comes. The unchanged cells between show that look already.
struct Run {
  int row;
  int first;
  int last;
  Look look;
};

Run RunFrom(int row, int column) {
  const ScreenCell& first = ModelCell(row, column);
  Run run{row, column, column, LookOf(first)};
  for (int next = column + 1; next < kScreenColumns; ++next) {
    const ScreenCell& cell = ModelCell(row, next);
    if (!SameCell(cell, first) && !SameLook(LookOf(cell), run.look)) break;
    if (CellChanged(row, next) && !WouldScroll(row, next)) run.last = next;
  }
  return run;
}

// An erase leaves the cursor at the run's start, so the next changed cell is reached from there
// instead of from the cell after the run: what that costs more.
std::size_t MoveCostAfterErase(const Run& run) {
  int next_row = run.row;
  int next_column = run.last + 1;
  while (next_column < kScreenColumns && !CellChanged(next_row, next_column)) ++next_column;
  if (next_column == kScreenColumns) {  // most often the next row comes next
    next_row = run.row + 1;
    next_column = 0;
  }
  if (next_row >= Shown.shown_rows) return 0;
  const TerminalCursor at_start{true, false, run.row, run.first};
  TerminalCursor after_run = at_start;
  StepAfterGlyph(after_run, run.row, run.last);
  const std::size_t from_start = CheapestMove(at_start, next_row, next_column, true).length;
  const std::size_t from_after = CheapestMove(after_run, next_row, next_column, true).length;
  return from_start > from_after ? from_start - from_after : 0;
}

// Draws the run in the cheapest of three ways: its changed cells one by one, the glyph once and
// a repeat of it, or an erase where the run is blanks.
void DrawRun(const Run& run) {
  constexpr std::size_t kImpossible = static_cast<std::size_t>(-1);
  const int count = run.last - run.first + 1;
  const Bytes& repeat = RepeatAfterGlyph(run.look, count);
  const Bytes& erase = EraseRun(run.look, count);
  const std::size_t written = static_cast<std::size_t>(count) * run.look.length;
  const std::size_t repeated = repeat.length > 0 ? run.look.length + repeat.length : kImpossible;
  // The move after an erase matters only when the erase alone is the cheapest.
  const bool erase_may_win = erase.length > 0 && erase.length < written && erase.length < repeated;
  const std::size_t erased = erase_may_win ? erase.length + MoveCostAfterErase(run) : kImpossible;
  if (written <= repeated && written <= erased) {
    for (int column = run.first; column <= run.last; ++column)
      if (CellChanged(run.row, column)) DrawCell(run.row, column);
    return;
  }
  ReachCell(run.row, run.first, run.look);
  Bytes change;
  AppendPenChange(Shown.pen, run.look, change);
  Output(change);
  for (int column = run.first; column <= run.last; ++column)
    Shown.shadow[run.row][column] = ModelCell(run.row, column);
  if (repeated < erased) {
    Output(run.look.text, run.look.length);
    Output(repeat);
    StepAfterGlyph(run.row, run.last);
  } else {
    Output(erase);  // the cursor stays at the run's start
  }
}

// Normal attributes, then the whole terminal cleared (in the terminal's own background).
void ClearTerminal() {
  Output(AttributesOffSequence());
  NotePenAfterAttributesOff(Shown.pen);
  if (Capabilities.clear != nullptr) {
    OutputCapability(Capabilities.clear);
    Shown.cursor = TerminalCursor{true, false, 0, 0};
  } else {
    MoveTo(0, 0, false);
    OutputCapability(Capabilities.clear_below);
  }
}

void DrawChangedCells() {
  if (!Shown.shadow_valid) ClearTerminal();
  for (int row = 0; row < Shown.shown_rows; ++row) {
    for (int column = 0; column < kScreenColumns; ++column) {
      if (!CellChanged(row, column)) continue;
      const Run run = RunFrom(row, column);
      DrawRun(run);
      column = run.last;
    }
  }
  Shown.shadow_valid = true;
}

void RingBell() {
  if (Screen.bells > Shown.bells_rung) OutputCapability(Capabilities.bell_sound);
  Shown.bells_rung = Screen.bells;
}

// Plain text at the cursor, for the notice: ASCII in normal attributes.
void WriteNoticeLine(int row, const char* text) {
  MoveTo(row, 0, true);
  for (int column = 0; text[column] != '\0' && column < Shown.columns; ++column) {
    Output(&text[column], 1);
    StepAfterGlyph(row, column);
  }
}

}  // namespace

void SetTerminalSize(int columns, int rows) {
  Shown.columns = columns;
  Shown.rows = rows;
  Shown.shown_rows = rows >= kScreenRows ? kScreenRows : kMinimumRows;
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

void RepaintAtNextUpdate() {
  Shown.shadow_valid = false;
  Shown.pen = Pen{};
  Shown.cursor = TerminalCursor{};
}

bool ScreenUpdatePending() {
  if (!Shown.shadow_valid || Screen.bells > Shown.bells_rung) return true;
  if (Screen.cursor_row != Shown.cursor_row || Screen.cursor_column != Shown.cursor_column ||
      Screen.cursor_shape != Shown.cursor_shape)
    return true;
  for (int row = 0; row < Shown.shown_rows; ++row)
    for (int column = 0; column < kScreenColumns; ++column)
      if (CellChanged(row, column)) return true;
  return false;
}

void DrawScreenUpdate() {
  Shown.cursor_row = Screen.cursor_row;
  Shown.cursor_column = Screen.cursor_column;
  Shown.cursor_shape = Screen.cursor_shape;
  CursorLook look = LookOfCursorShape(Screen.cursor_shape);
  const int cursor_row = ShownRowOf(Screen.cursor_row - 1);
  if (cursor_row < 0) look = CursorLook::kHidden;
  if (look == CursorLook::kHidden) SetCursorLook(look);  // hidden before the cells are drawn
  DrawChangedCells();
  RingBell();
  if (look != CursorLook::kHidden) {
    MoveTo(cursor_row, Screen.cursor_column - 1, false);
    SetCursorLook(look);
  }
}

void ShowSizeNotice() {
  char size[64];
  std::snprintf(size, sizeof size, "This window is %d x %d.", Shown.columns, Shown.rows);
  SetCursorLook(CursorLook::kHidden);
  Bytes plain;
  AppendPenChange(Shown.pen, Look{}, plain);  // normal attributes and the normal character set
  Output(plain);
  ClearTerminal();
  WriteNoticeLine(0, "Quorvax needs 80 x 24.");
  if (Shown.rows > 1) WriteNoticeLine(1, size);
  // What the keys do here: nothing, so that none acts unseen; Ctrl+C still ends the program.
  if (Shown.rows > 2) WriteNoticeLine(2, "Make it larger to go on.");
  if (Shown.rows > 3) WriteNoticeLine(3, "Until then keys do nothing; Ctrl+C quits.");
  Shown.shadow_valid = false;
  FlushOutput();
}

void RingPendingBell() {
  RingBell();
  FlushOutput();
}

void RingBellNow() {
  OutputCapability(Capabilities.bell_sound);
  FlushOutput();
}
