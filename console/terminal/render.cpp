#include "console/terminal/render.h"

#include <cstdio>

#include "console/screen.h"
#include "console/terminal/cursor.h"
#include "console/terminal/entry.h"
#include "console/terminal/moves.h"
#include "console/terminal/output.h"
#include "console/terminal/pen.h"
#include "console/terminal/runs.h"
#include "console/terminal/shadow.h"

namespace {

// The terminal as the drawing left it, beside its cells (console/terminal/shadow.h): the
// attributes it writes with, where its cursor is, the bells it has rung, and the model's cursor
// as the last update sent it (its cell and shape word). Written and read by the drawing here.
struct TerminalState {
  Pen pen;
  TerminalCursor cursor;
  int bells_rung = 0;
  int model_cursor_row = 0;
  int model_cursor_column = 0;
  std::uint16_t model_cursor_shape = 0;
};

TerminalState Terminal;

// Sends the move that takes the cursor to the cell. Without msgr, attributes are switched off
// before it.
void SendMove(const Bytes& move, int row, int column) {
  if (!Capabilities.moves_keep_attributes && Terminal.pen.known &&
      (Terminal.pen.look.bold || Terminal.pen.look.reverse)) {
    Output(AttributesOffSequence());
    NotePenAfterAttributesOff(Terminal.pen);
  }
  Output(move);
  Terminal.cursor = TerminalCursor{true, false, row, column};
}

void MoveTo(int row, int column, bool glyph_follows) {
  if (CursorAt(Terminal.cursor, row, column)) return;
  SendMove(CheapestMove(Terminal.cursor, row, column, glyph_follows), row, column);
}

// Writing the unchanged cells between the cursor and the column again, in the looks the
// terminal shows them in: the bytes, and the pen they leave. False when that is not possible or
// longer than limit.
bool Bridge(int row, int column, std::size_t limit, Bytes& bytes, Pen& pen) {
  const TerminalCursor& at = Terminal.cursor;
  if (!at.known || at.wrap_pending || at.row != row || at.column >= column) return false;
  for (int gap = at.column; gap < column; ++gap) {
    const Look& look = ShownLook(row, gap);
    AppendPenChange(pen, look, bytes);
    if (!AppendWhole(bytes, std::string_view(look.text, look.length)) || bytes.length >= limit)
      return false;
  }
  return true;
}

void SendPenChange(const Look& want) {
  Bytes change;
  AppendPenChange(Terminal.pen, want, change);
  Output(change);
}

// Brings the cursor to the cell and the pen to the look: by the cheapest move, or by a bridge
// where that and the pen's change after it are shorter.
void ReachCell(int row, int column, const Look& want) {
  if (!CursorAt(Terminal.cursor, row, column)) {
    const Bytes move = CheapestMove(Terminal.cursor, row, column, true);
    const std::size_t by_move = move.length + PenChangeLength(Terminal.pen, want);
    Bytes bridge;
    Pen pen = Terminal.pen;
    if (ShownCellsKnown() && Bridge(row, column, by_move, bridge, pen) &&
        bridge.length + PenChangeLength(pen, want) < by_move) {
      Output(bridge);
      Terminal.pen = pen;
      Terminal.cursor.column = column;
    } else {
      SendMove(move, row, column);
    }
  }
  SendPenChange(want);
}

// The one cell a terminal that wraps at once (am without xenl) cannot write without scrolling.
bool WouldScroll(int row, int column) {
  return Capabilities.auto_margins && !Capabilities.wrap_pending && row == TerminalRows() - 1 &&
         column == TerminalColumns() - 1;
}

// Cells of one look along a row: from a changed cell to the last changed cell before another
// look comes. The unchanged cells between show that look already. The run also says which of
// its cells changed and where the next changed cell of the row is (kScreenColumns: none).
struct Run {
  int row;
  int first;
  int last;
  Look look;
  bool changed[kScreenColumns];
  int next_changed;
};

// Pre: the cell is changed.
Run RunFrom(int row, int column) {
  const ScreenCell& first = ModelCell(row, column);
  Run run{row, column, column, LookOf(first), {}, kScreenColumns};
  run.changed[column] = true;
  for (int next = column + 1; next < kScreenColumns; ++next) {
    const ScreenCell& cell = ModelCell(row, next);
    if (!SameCell(cell, first) && !SameLook(LookOf(cell), run.look)) break;
    run.changed[next] = CellChanged(row, next);
    if (run.changed[next] && !WouldScroll(row, next)) run.last = next;
  }
  run.next_changed = run.last + 1;
  while (run.next_changed < kScreenColumns && !CellChanged(row, run.next_changed))
    ++run.next_changed;
  return run;
}

// An erase leaves the cursor at the run's start, so the next changed cell is reached from there
// instead of from the cell after the run: what that costs more.
std::size_t MoveCostAfterErase(const Run& run) {
  int next_row = run.row;
  int next_column = run.next_changed;
  if (next_column == kScreenColumns) {  // most often the next row comes next
    next_row = run.row + 1;
    next_column = 0;
  }
  if (next_row >= ShownRows()) return 0;
  const TerminalCursor at_start{true, false, run.row, run.first};
  TerminalCursor after_run = at_start;
  StepAfterGlyph(after_run, run.row, run.last, TerminalColumns());
  const std::size_t from_start = CheapestMove(at_start, next_row, next_column, true).length;
  const std::size_t from_after = CheapestMove(after_run, next_row, next_column, true).length;
  return from_start > from_after ? from_start - from_after : 0;
}

// The run's changed cells one by one, each reached on its own.
void DrawChangedCellsOfRun(const Run& run) {
  for (int column = run.first; column <= run.last; ++column) {
    if (!run.changed[column]) continue;
    if (!WouldScroll(run.row, column)) {
      ReachCell(run.row, column, run.look);
      Output(run.look.text, run.look.length);
      StepAfterGlyph(Terminal.cursor, run.row, column, TerminalColumns());
    }
    NoteCellShown(run.row, column, run.look);
  }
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
    DrawChangedCellsOfRun(run);
    return;
  }
  ReachCell(run.row, run.first, run.look);
  if (erased <= repeated) {
    Output(erase);  // the cursor stays at the run's start
  } else {
    Output(run.look.text, run.look.length);
    Output(repeat);
    StepAfterGlyph(Terminal.cursor, run.row, run.last, TerminalColumns());
  }
  for (int column = run.first; column <= run.last; ++column)
    NoteCellShown(run.row, column, run.look);
}

// Normal attributes, then the whole terminal cleared (in the terminal's own background).
void ClearTerminal() {
  Output(AttributesOffSequence());
  NotePenAfterAttributesOff(Terminal.pen);
  if (Capabilities.clear != nullptr) {
    OutputCapability(Capabilities.clear);
    Terminal.cursor = TerminalCursor{true, false, 0, 0};
  } else {
    MoveTo(0, 0, false);
    OutputCapability(Capabilities.clear_below);
  }
}

void DrawChangedCells() {
  if (!ShownCellsKnown()) ClearTerminal();
  for (int row = 0; row < ShownRows(); ++row) {
    for (int column = 0; column < kScreenColumns; ++column) {
      if (!CellChanged(row, column)) continue;
      const Run run = RunFrom(row, column);
      DrawRun(run);
      column = run.next_changed - 1;
    }
  }
  NoteShownCellsKnown();
}

void RingBell() {
  if (Screen.bells > Terminal.bells_rung) OutputCapability(Capabilities.bell_sound);
  Terminal.bells_rung = Screen.bells;
}

// Plain text at the cursor, for the notice: ASCII in normal attributes.
void WriteNoticeLine(int row, const char* text) {
  MoveTo(row, 0, true);
  for (int column = 0; text[column] != '\0' && column < TerminalColumns(); ++column) {
    Output(&text[column], 1);
    StepAfterGlyph(Terminal.cursor, row, column, TerminalColumns());
  }
}

}  // namespace

void RepaintAtNextUpdate() {
  ForgetShownCells();
  Terminal.pen = Pen{};
  Terminal.cursor = TerminalCursor{};
}

bool ScreenUpdatePending() {
  if (!ShownCellsKnown() || Screen.bells > Terminal.bells_rung) return true;
  if (Screen.cursor_row != Terminal.model_cursor_row ||
      Screen.cursor_column != Terminal.model_cursor_column ||
      Screen.cursor_shape != Terminal.model_cursor_shape)
    return true;
  return AnyCellChanged();
}

void DrawScreenUpdate() {
  Terminal.model_cursor_row = Screen.cursor_row;
  Terminal.model_cursor_column = Screen.cursor_column;
  Terminal.model_cursor_shape = Screen.cursor_shape;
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
  std::snprintf(size, sizeof size, "This window is %d x %d.", TerminalColumns(), TerminalRows());
  SetCursorLook(CursorLook::kHidden);
  Bytes plain;
  AppendPenChange(Terminal.pen, Look{}, plain);  // normal attributes and the normal character set
  Output(plain);
  ClearTerminal();
  WriteNoticeLine(0, "Quorvax needs 80 x 24.");
  if (TerminalRows() > 1) WriteNoticeLine(1, size);
  // What the keys do here: nothing, so that none acts unseen; Ctrl+C still ends the program.
  if (TerminalRows() > 2) WriteNoticeLine(2, "Make it larger to go on.");
  if (TerminalRows() > 3) WriteNoticeLine(3, "Until then keys do nothing; Ctrl+C quits.");
  ForgetShownCells();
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
