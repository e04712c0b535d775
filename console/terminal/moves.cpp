#include "console/terminal/moves.h"

namespace {

// Repeats a one-step move; empty when there is no such step.
Bytes Repeated(const char* step, int count) {
  Bytes one = Expand(step);
  Bytes bytes;
  if (one.length == 0) return bytes;
  for (int i = 0; i < count; ++i)
    if (!AppendWhole(bytes, TextView(one))) return Bytes{};
  return bytes;
}

// Keeps the candidate when it exists and is shorter than the best so far.
void Consider(const Bytes& candidate, bool exists, Bytes& best, bool& found) {
  if (!exists || (found && candidate.length >= best.length)) return;
  best = candidate;
  found = true;
}

// A relative move of `steps` in one direction: by its count, and for at most `most_single` steps
// also by single steps.
void ConsiderSteps(const char* by_count, const char* single, int steps, int most_single,
                   Bytes& best, bool& found) {
  Consider(Expand(by_count, steps), by_count, best, found);
  if (steps <= most_single) Consider(Repeated(single, steps), single, best, found);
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
  if (distance > 0)
    ConsiderSteps(Capabilities.right, Capabilities.right_one, distance, 4, best, found);
  else if (distance < 0)
    ConsiderSteps(Capabilities.left, Capabilities.left_one, -distance, 4, best, found);
  return found;
}

// The shortest way up or down to the row, keeping the column.
bool VerticalMove(const TerminalCursor& from, int row, Bytes& best) {
  bool found = false;
  const int distance = row - from.row;
  if (distance == 0) Consider(Bytes{}, true, best, found);
  Consider(Expand(Capabilities.to_row, row), Capabilities.to_row, best, found);
  if (distance > 0)
    ConsiderSteps(Capabilities.down, Capabilities.down_one, distance, 8, best, found);
  else if (distance < 0)
    ConsiderSteps(Capabilities.up, Capabilities.up_one, -distance, 8, best, found);
  return found;
}

}  // namespace

bool CursorAt(const TerminalCursor& at, int row, int column) {
  return at.known && !at.wrap_pending && at.row == row && at.column == column;
}

void StepAfterGlyph(TerminalCursor& at, int row, int column, int columns) {
  at.row = row;
  if (column + 1 < columns) {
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
      AppendWhole(horizontal, TextView(vertical)))
    Consider(horizontal, true, best, found);
  return best;
}
