#include "track/rescue.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "console/forced_exit.h"
#include "console/services/command_line.h"
#include "console/services/file_errors.h"
#include "console/services/files.h"
#include "console/services/held_signals.h"
#include "console/services/monotonic_clock.h"
#include "console/services/paths.h"
#include "console/services/report.h"
#include "console/services/unnamed_file.h"
#include "console/text.h"
#include "track/disk_file.h"
#include "track/table.h"

namespace {

// BASE~.EXT, then BASE~.EXT.1 up to BASE~.EXT.999.
constexpr unsigned kLastRescueNumber = 999;
constexpr std::string_view kRescueMark = "~";

// How long the copy of the loaded file's bytes after the table may take, and how many bytes of
// data it may copy (holes are free), so that syncing them is quick too. Past either the rescue
// holds the table alone: a way out must not keep a closing terminal waiting on a huge file.
constexpr double kTailCopySeconds = 0.5;
constexpr std::int64_t kTailCopyBytes = std::int64_t{64} << 20;

// What the copy of the bytes after the table may still spend.
struct CopyBudget {
  double deadline = 0;
  std::int64_t bytes = kTailCopyBytes;
};

// The path of a rescue file: a path of 255 bytes, the mark, "." and three digits.
using RescueName = Text<255 + 16>;

// What a rescue wrote: under which name, and whether it holds the table alone although the file
// it rescues had bytes after the table that were still the loaded ones.
struct RescueFile {
  RescueName name;
  bool table_alone = false;
};

// Kept out of the stack, which may be a signal handler's small one.
char tail_buffer[64 * 1024];
bool rescue_tried = false;

// The edit still open in a cell, in two slots: the cell editor fills the one the rescue does not
// read and then turns shown to it, so that a signal in the middle of the filling still finds the
// entry kept before. Written by KeepOpenCellEdit and EndOpenCellEdit; read by the rescue.
struct OpenCellEditSlot {
  int column = 0;
  int row = 0;
  TrackEntry entry{};
};
struct OpenCellEditRecord {
  OpenCellEditSlot slots[2];
  volatile std::sig_atomic_t shown = -1;  // the slot the rescue reads; -1 when no edit is open
};
OpenCellEditRecord OpenCellEdit;

// The table the rescue writes: the TrackTable with the open cell edit in it. Written by
// TakeTableToRescue.
TrackTableImage rescued_table;

// What the rescue writes and what it tells: where the open cell edit stood when it changed the
// table.
struct RescuedTable {
  bool with_open_edit = false;
  int column = 0;
  int row = 0;
};

// Fills rescued_table; says whether the open cell edit, if any, changed it.
RescuedTable TakeTableToRescue() {
  rescued_table = TrackTable;
  RescuedTable taken;
  const int shown = OpenCellEdit.shown;
  std::atomic_signal_fence(std::memory_order_acquire);
  if (shown < 0) return taken;
  const OpenCellEditSlot& slot = OpenCellEdit.slots[shown];
  if (slot.row < 1 || slot.row > kEntryCount) return taken;
  TrackEntry& entry = rescued_table.entries[slot.row - 1];
  if (std::memcmp(&entry, &slot.entry, sizeof entry) == 0) return taken;
  entry = slot.entry;
  taken.with_open_edit = true;
  taken.column = slot.column;
  taken.row = slot.row;
  return taken;
}

// Where the base of a leaf ends: at its first dot after its first character (".X.!01" has the
// base ".X"), or at its end. The family count takes every entry whose name is the base or the
// base and a dot, so a mark right after the base keeps the rescue out of the family.
std::size_t BaseEnd(std::string_view leaf) {
  const std::size_t dot = leaf.find('.', 1);
  return dot == std::string_view::npos ? leaf.size() : dot;
}

RescueName FormRescueName(std::string_view path, unsigned number) {
  const std::string_view leaf = LeafOfPath(path);
  const std::size_t base_end = path.size() - leaf.size() + BaseEnd(leaf);
  RescueName name;
  AppendText(name, path.substr(0, base_end));
  AppendText(name, kRescueMark);
  AppendText(name, path.substr(base_end));
  if (number > 0) {
    AppendText(name, ".");
    AppendText(name, TextView(DecimalText(number)));
  }
  return name;
}

enum class TailCopy {
  kCopied,     // the bytes after the table are in the rescue, or there are none
  kNotLoaded,  // the file is no longer as loaded, so what follows its table is not ours to keep
  kNotCopied,  // they are still the loaded ones but could not be copied
};

// Copies the stretch of data [start, end) to the same offsets of the rescue, within the budget.
bool CopyStretch(FileHandle loaded, FileHandle rescue, std::int64_t start, std::int64_t end,
                 CopyBudget& budget) {
  if (end - start > budget.bytes) return false;
  budget.bytes -= end - start;
  while (start < end) {
    if (MonotonicSeconds() > budget.deadline) return false;
    const std::int64_t left = end - start;
    const std::size_t wanted = left < static_cast<std::int64_t>(sizeof tail_buffer)
                                   ? static_cast<std::size_t>(left)
                                   : sizeof tail_buffer;
    std::size_t count = 0;
    if (ReadFileAt(loaded, start, tail_buffer, wanted, count).code != kFileOk || count == 0)
      return false;
    if (WriteFileAt(rescue, start, tail_buffer, count).code != kFileOk) return false;
    start += static_cast<std::int64_t>(count);
  }
  return true;
}

// Copies the loaded file's bytes after the table, when the file is still the one loaded or last
// saved: its stretches of data only, and then the length, so that its holes stay holes.
TailCopy CopyLoadedTail(FileHandle rescue, CopyBudget budget) {
  const std::int64_t size = DiskFile.identity.size;
  if (size <= static_cast<std::int64_t>(kTrackFileSize)) return TailCopy::kCopied;
  FileHandle loaded;
  FileIdentity now;
  if (OpenFileForReading(TextView(DiskFile.path), loaded, &now).code != kFileOk)
    return TailCopy::kNotLoaded;
  if (!SameFileUnchanged(now, DiskFile.identity)) {
    CloseFile(loaded);
    return TailCopy::kNotLoaded;
  }
  bool copied = true;
  std::int64_t offset = static_cast<std::int64_t>(kTrackFileSize);
  std::int64_t start = 0;
  std::int64_t end = 0;
  while (copied && NextDataStretch(loaded, offset, size, start, end)) {
    copied = CopyStretch(loaded, rescue, start, end, budget);
    offset = end;
  }
  CloseFile(loaded);
  if (copied) copied = SetFileLength(rescue, size).code == kFileOk;
  return copied ? TailCopy::kCopied : TailCopy::kNotCopied;
}

// The table, then what follows it in the loaded file, or the table alone when that cannot be
// copied; then synced. False when not even the table is on the device.
bool FillRescue(FileHandle rescue, double started, bool& table_alone) {
  if (WriteFileAt(rescue, 0, &rescued_table, kTrackFileSize).code != kFileOk) return false;
  table_alone = false;
  CopyBudget budget;
  budget.deadline = started + kTailCopySeconds;
  if (CopyLoadedTail(rescue, budget) == TailCopy::kNotCopied) {
    if (SetFileLength(rescue, kTrackFileSize).code != kFileOk) return false;
    table_alone = true;
  }
  return SyncFile(rescue).code == kFileOk;
}

// Gives the written file the first free rescue name.
FileOutcome NameRescue(std::string_view path, UnnamedFile& file, RescueName& name) {
  for (unsigned number = 0; number <= kLastRescueNumber; ++number) {
    name = FormRescueName(path, number);
    const FileOutcome named = NameUnnamedFile(file, TextView(name));
    if (!NameTaken(named)) return named;  // named, or a failure no other name would mend
  }
  return FileOutcome{kAccessDenied, EEXIST};
}

// Writes the rescue under no name (with anonymous, else under a hidden temporary one), syncs it,
// and only then names it. False when no rescue file was left; retry tells that the file could
// not be named for want of a way to link an unnamed file, so a hidden temporary may do.
bool WriteRescue(std::string_view path, bool anonymous, double started, RescueFile& rescue,
                 bool& retry) {
  retry = false;
  // The file's own rights and, where we may set them, its owner and group: root rescuing
  // another user's file leaves a rescue that user can read, and no one else.
  const std::uint32_t permissions = DiskFile.identity.permissions & 0666;
  UnnamedFile file;
  const RescueName first = FormRescueName(path, 0);
  if (CreateUnnamedFile(TextView(first), permissions, anonymous, file).code != kFileOk)
    return false;
  TakeOwnerOf(file.file, DiskFile.identity);
  bool written = FillRescue(file.file, started, rescue.table_alone);
  if (written) {
    const FileOutcome named = NameRescue(path, file, rescue.name);
    written = named.code == kFileOk;
    retry = !written && !file.hidden && !NameTaken(named);
  }
  CloseUnnamedFile(file);
  return written;
}

void NoteRescue(std::string_view path, const RescueFile* rescue, const RescuedTable& table) {
  ReportText note;
  AppendText(note, "quorvax: unsaved edits of ");
  AppendVisible(note, path);
  if (rescue == nullptr) {
    AppendText(note, " are lost: no rescue file could be written beside it");
    AddExitNote(note);
    return;
  }
  AppendText(note, " written to ");
  AppendVisible(note, TextView(rescue->name));
  if (table.with_open_edit) {
    AppendText(note, " (with the edit still open in the ");
    AppendText(note, FieldName(FieldNumbered(table.column)));
    AppendText(note, " of entry ");
    AppendText(note, TextView(DecimalText(static_cast<std::uint32_t>(table.row))));
    AppendText(note, ", as if it had been kept)");
  }
  if (rescue->table_alone)
    AppendText(note, " (the table alone: the file's bytes after it could not be copied)");
  AddExitNote(note);
}

}  // namespace

bool RescueUnsavedEdits() {
  // What is shown in view mode was never meant to be written anywhere.
  if (ViewOnly || rescue_tried || !DiskFile.present) return false;
  const RescuedTable table = TakeTableToRescue();
  if (!DiffersFromDisk(rescued_table)) return false;
  rescue_tried = true;
  const HeldSignals held = HoldAllSignals();
  const double started = MonotonicSeconds();
  const std::string_view path = TextView(DiskFile.path);
  RescueFile rescue;
  bool retry = false;
  bool written = WriteRescue(path, true, started, rescue, retry);
  if (retry) written = WriteRescue(path, false, started, rescue, retry);
  NoteRescue(path, written ? &rescue : nullptr, table);
  ReleaseSignals(held);
  return written;
}

void ArmRescue() {
  rescue_tried = false;
  EndOpenCellEdit();  // a cell edit left open belonged to the table before
}

void RemoveStaleRescueTemporaries(std::string_view track_path) {
  if (!ViewOnly) RemoveStaleHiddenFiles(DirectoryOfPath(track_path), kRescueMark);
}

void KeepOpenCellEdit(int column, int row, const TrackEntry& entry) {
  const int next = OpenCellEdit.shown == 0 ? 1 : 0;
  OpenCellEdit.slots[next] = OpenCellEditSlot{column, row, entry};
  // The slot is whole before the rescue may read it.
  std::atomic_signal_fence(std::memory_order_release);
  OpenCellEdit.shown = next;
}

void EndOpenCellEdit() {
  OpenCellEdit.shown = -1;
}

void SaveUnsavedWorkBeforeForcedExit() {
  RescueUnsavedEdits();
}
