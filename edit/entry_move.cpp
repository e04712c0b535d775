#include "edit/entry_move.h"

#include <cstring>
#include <utility>

#include "console/screen.h"
#include "edit/history.h"
#include "screen/cells.h"
#include "screen/layout.h"
#include "track/table.h"

int MoveEntry(int row, int step, int column) {
  const int to = row + step;
  if (to < 1 || to > kGridRows) return row;
  TrackEntry& entry = TrackTable.entries[row - 1];
  TrackEntry& neighbour = TrackTable.entries[to - 1];
  // Two equal entries changing places change nothing that an undo could take back.
  if (std::memcmp(&entry, &neighbour, sizeof entry) != 0) {
    std::swap(entry, neighbour);
    RecordEntryMove(row, to, column);
  }
  SetBackground(kBlack);
  DrawTableRow(row);
  DrawTableRow(to);
  return to;
}
