#include "edit/history.h"

#include <cstdint>
#include <cstring>
#include <utility>

namespace {

enum class ChangeKind : std::uint8_t {
  kField,      // a cell's field: before and after
  kEntryMove,  // the entries of rows row and other_row changed places
};

// A field's change keeps all the bytes of the field, the ones after a zero byte too, so that an
// undo gives back a field loaded from a file byte for byte.
struct Change {
  ChangeKind kind;
  std::uint8_t column;     // the cell's, which is its field's number; a move: the highlight's
  std::uint8_t row;        // a move: the row the moved entry left
  std::uint8_t other_row;  // a move: the row it went to
  unsigned char before[kWidestFieldWidth];
  unsigned char after[kWidestFieldWidth];
};

// The ring: count changes from the oldest on, of which the first applied are in the table; the
// ones after them were undone and may be redone.
struct ChangeRing {
  Change changes[kHistoryCapacity];
  int oldest = 0;
  int count = 0;
  int applied = 0;
};

ChangeRing ring;

Change& ChangeAt(int index) {
  return ring.changes[(ring.oldest + index) % kHistoryCapacity];
}

// The place of a new change, after the applied ones: what was undone can no longer be redone,
// and a full ring drops its oldest change.
Change& NewChange() {
  ring.count = ring.applied;
  if (ring.count == kHistoryCapacity) {
    ring.oldest = (ring.oldest + 1) % kHistoryCapacity;
    --ring.count;
  }
  Change& change = ChangeAt(ring.count);
  ring.applied = ++ring.count;
  return change;
}

HistoryStep WriteField(const Change& change, const unsigned char* bytes) {
  const EntryField field = FieldNumbered(change.column);
  std::memcpy(FieldBytes(TrackTable.entries[change.row - 1], field), bytes,
              static_cast<std::size_t>(FieldWidth(field)));
  return HistoryStep{true, change.column, change.row, 0};
}

// A move is undone and redone alike, by the entries changing places again; the highlight goes
// with the moved entry to the row it ends in.
HistoryStep SwapEntries(const Change& change, int ends_in, int other) {
  std::swap(TrackTable.entries[change.row - 1], TrackTable.entries[change.other_row - 1]);
  return HistoryStep{true, change.column, ends_in, other};
}

HistoryStep Apply(const Change& change, bool undo) {
  if (change.kind == ChangeKind::kEntryMove)
    return undo ? SwapEntries(change, change.row, change.other_row)
                : SwapEntries(change, change.other_row, change.row);
  return WriteField(change, undo ? change.before : change.after);
}

}  // namespace

void ForgetChanges() {
  ring.oldest = 0;
  ring.count = 0;
  ring.applied = 0;
}

void RecordCommit(int column, int row, const TrackEntry& before) {
  const EntryField field = FieldNumbered(column);
  const unsigned char* old_field = FieldBytes(before, field);
  const unsigned char* new_field = FieldBytes(TrackTable.entries[row - 1], field);
  const auto width = static_cast<std::size_t>(FieldWidth(field));
  if (std::memcmp(old_field, new_field, width) == 0) return;
  Change& change = NewChange();
  change.kind = ChangeKind::kField;
  change.column = static_cast<std::uint8_t>(column);
  change.row = static_cast<std::uint8_t>(row);
  change.other_row = 0;
  std::memcpy(change.before, old_field, width);
  std::memcpy(change.after, new_field, width);
}

void RecordEntryMove(int from, int to, int column) {
  Change& change = NewChange();
  change.kind = ChangeKind::kEntryMove;
  change.column = static_cast<std::uint8_t>(column);
  change.row = static_cast<std::uint8_t>(from);
  change.other_row = static_cast<std::uint8_t>(to);
}

HistoryStep UndoChange() {
  if (ring.applied == 0) return HistoryStep{};
  --ring.applied;
  return Apply(ChangeAt(ring.applied), true);
}

HistoryStep RedoChange() {
  if (ring.applied == ring.count) return HistoryStep{};
  const Change& change = ChangeAt(ring.applied);
  ++ring.applied;
  return Apply(change, false);
}
