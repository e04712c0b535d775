/*
 * Defines the single DiskFile that save and rescue share, initially not present.
 */
#include "track/disk_file.h"

TrackFileOnDisk DiskFile;
