#include "track/disk_file.h"

#include <cstddef>

TrackFileOnDisk DiskFile;

bool DiffersFromDisk(const TrackTableImage& table) {
  const auto* ours = reinterpret_cast<const unsigned char*>(&table);
  const auto* disk = reinterpret_cast<const unsigned char*>(&DiskFile.image);
  for (std::size_t i = 0; i < kTrackFileSize; ++i)
    if (ours[i] != disk[i]) return true;
  return false;
}

bool TableHasUnsavedEdits() {
  return DiskFile.present && DiffersFromDisk(TrackTable);
}
