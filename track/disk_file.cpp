/*
 * Compares tables byte for byte with one shared disk copy; DiffersFromDisk itself does not test
 * present.
 */
#include "track/disk_file.h"

#include <cstring>

TrackFileOnDisk DiskFile;

bool DiffersFromDisk(const TrackTableImage& table) {
  return std::memcmp(&table, &DiskFile.image, kTrackFileSize) != 0;
}

bool TableHasUnsavedEdits() {
  return DiskFile.present && DiffersFromDisk(TrackTable);
}
