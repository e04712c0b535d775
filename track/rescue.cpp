#include "track/rescue.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/forced_exit.h"
#include "console/services/command_line.h"
#include "console/services/files.h"
#include "console/services/report.h"
#include "console/text.h"
#include "track/storage.h"
#include "track/table.h"

namespace {

// NAME.save, then NAME.save.1 up to NAME.save.999.
constexpr unsigned kLastRescueNumber = 999;
constexpr std::string_view kRescueSuffix = ".save";

// The path of a rescue file: a path of 255 bytes, ".save", "." and three digits.
struct RescueName {
  char chars[255 + 16] = {};
  std::size_t length = 0;
};

// Kept out of the stack, which may be a signal handler's small one.
char tail_buffer[4096];
bool rescue_running = false;

void Append(RescueName& name, std::string_view text) {
  for (char c : text)
    if (name.length < sizeof name.chars) name.chars[name.length++] = c;
}

RescueName FormRescueName(std::string_view path, unsigned number) {
  RescueName name;
  Append(name, path);
  Append(name, kRescueSuffix);
  if (number > 0) {
    Append(name, ".");
    const Text<10> digits = DecimalText(number);
    Append(name, TextView(digits));
  }
  return name;
}

std::string_view View(const RescueName& name) {
  return std::string_view(name.chars, name.length);
}

// Creates the first free rescue name; false when none could be created.
bool CreateRescueFile(std::string_view path, RescueName& name, FileHandle& file) {
  const std::uint32_t permissions = (DiskFile.identity.permissions & 0666) | 0600;
  for (unsigned number = 0; number <= kLastRescueNumber; ++number) {
    name = FormRescueName(path, number);
    const int code = CreateNewFile(View(name), file, permissions);
    if (code == kFileOk) return true;
    if (code != kAccessDenied) return false;  // only a name that is taken is worth another try
  }
  return false;
}

// Copies the loaded file's bytes after the table, when the file is still the one loaded or
// last saved. Returns false only when writing the rescue file failed; a tail that cannot be
// read is left out, so that the rescue holds the table alone.
bool CopyLoadedTail(FileHandle rescue) {
  if (DiskFile.identity.size <= static_cast<std::int64_t>(kTrackFileSize)) return true;
  FileHandle loaded;
  if (OpenFileForReading(TextView(DiskFile.path), loaded) != kFileOk) return true;
  FileIdentity now;
  bool same = IdentifyFile(loaded, now) == kFileOk && SameFileUnchanged(now, DiskFile.identity);
  std::int64_t offset = static_cast<std::int64_t>(kTrackFileSize);
  bool written = true;
  while (same && offset < DiskFile.identity.size) {
    std::size_t count = 0;
    if (ReadFileAt(loaded, offset, tail_buffer, sizeof tail_buffer, count) != kFileOk ||
        count == 0) {
      same = false;
      break;
    }
    if (AppendToFile(rescue, tail_buffer, count) != kFileOk) {
      written = false;
      break;
    }
    offset += static_cast<std::int64_t>(count);
  }
  CloseFile(loaded);
  if (written && !same) written = SetFileLength(rescue, kTrackFileSize) == kFileOk;
  return written;
}

bool WriteRescue(FileHandle rescue) {
  return AppendToFile(rescue, &TrackTable, kTrackFileSize) == kFileOk && CopyLoadedTail(rescue) &&
         SyncFile(rescue) == kFileOk;
}

void NoteRescue(std::string_view path, const RescueName* name) {
  ReportText note;
  AppendPlain(note, "quorvax: unsaved edits of ");
  AppendVisible(note, path);
  if (name != nullptr) {
    AppendPlain(note, " written to ");
    AppendVisible(note, View(*name));
  } else {
    AppendPlain(note, " are lost: no rescue file could be written beside it");
  }
  AddExitNote(note);
}

}  // namespace

bool TableHasUnsavedEdits() {
  if (!DiskFile.present) return false;
  const auto* table = reinterpret_cast<const unsigned char*>(&TrackTable);
  const auto* disk = reinterpret_cast<const unsigned char*>(&DiskFile.image);
  for (std::size_t i = 0; i < kTrackFileSize; ++i)
    if (table[i] != disk[i]) return true;
  return false;
}

bool RescueUnsavedEdits() {
  // What is shown in view mode was never meant to be written anywhere.
  if (ViewOnly || rescue_running || !TableHasUnsavedEdits()) return false;
  rescue_running = true;
  const std::string_view path = TextView(DiskFile.path);
  RescueName name;
  FileHandle rescue;
  bool rescued = CreateRescueFile(path, name, rescue);
  if (rescued) {
    FileIdentity created;
    const bool known = IdentifyFile(rescue, created) == kFileOk;
    rescued = known && WriteRescue(rescue);
    rescued = CloseFile(rescue) == kFileOk && rescued;
    if (!rescued && known) RemoveFileIfSame(View(name), created);
  }
  NoteRescue(path, rescued ? &name : nullptr);
  rescue_running = false;
  return rescued;
}

void SaveUnsavedWorkBeforeForcedExit() {
  RescueUnsavedEdits();
}
