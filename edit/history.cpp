#include "edit/history.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr int kLongestField = kReplyStringWidth;

// A change keeps all the bytes of the cell's field, the ones after a zero byte too, so that an
// undo gives back a field loaded from a file byte for byte.
std::size_t FieldWidth(int column) {
  switch (column) {
    case 1: return kTrackStringWidth;
    case 2: return kReplyStringWidth;
    default: return sizeof(TrackEntry::mh);
  }
}

unsigned char* FieldOf(TrackEntry& entry, int column) {
  switch (column) {
    case 1: return entry.track_string;
    case 2: return entry.reply_string;
    default: return &entry.mh;
  }
}

const unsigned char* FieldOf(const TrackEntry& entry, int column) {
  return FieldOf(const_cast<TrackEntry&>(entry), column);
}

struct CellChange {
  std::uint8_t column;
  std::uint8_t row;
  unsigned char before[kLongestField];
  unsigned char after[kLongestField];
};

// The ring: count changes from the oldest on, of which the first applied are in the table; the
// ones after them were undone and may be redone.
struct ChangeRing {
  CellChange changes[kHistoryCapacity];
  int oldest = 0;
  int count = 0;
  int applied = 0;
};

ChangeRing ring;

CellChange& ChangeAt(int index) {
  return ring.changes[(ring.oldest + index) % kHistoryCapacity];
}

HistoryStep WriteField(const CellChange& change, const unsigned char* bytes) {
  std::memcpy(FieldOf(TrackTable.entries[change.row - 1], change.column), bytes,
              FieldWidth(change.column));
  return HistoryStep{true, change.column, change.row};
}

}  // namespace

void ForgetChanges() {
  ring.oldest = 0;
  ring.count = 0;
  ring.applied = 0;
}

void RecordCommit(int column, int row, const TrackEntry& before) {
  const unsigned char* old_field = FieldOf(before, column);
  const unsigned char* new_field = FieldOf(TrackTable.entries[row - 1], column);
  const std::size_t width = FieldWidth(column);
  if (std::memcmp(old_field, new_field, width) == 0) return;
  ring.count = ring.applied;  // what was undone can no longer be redone
  if (ring.count == kHistoryCapacity) {
    ring.oldest = (ring.oldest + 1) % kHistoryCapacity;
    --ring.count;
  }
  CellChange& change = ChangeAt(ring.count);
  change.column = static_cast<std::uint8_t>(column);
  change.row = static_cast<std::uint8_t>(row);
  std::memcpy(change.before, old_field, width);
  std::memcpy(change.after, new_field, width);
  ring.applied = ++ring.count;
}

HistoryStep UndoChange() {
  if (ring.applied == 0) return HistoryStep{};
  --ring.applied;
  const CellChange& change = ChangeAt(ring.applied);
  return WriteField(change, change.before);
}

HistoryStep RedoChange() {
  if (ring.applied == ring.count) return HistoryStep{};
  const CellChange& change = ChangeAt(ring.applied);
  ++ring.applied;
  return WriteField(change, change.after);
}
