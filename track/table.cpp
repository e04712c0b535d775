/*
 * Holds the one in-memory table and converts between text and its fixed-width, zero-padded fields.
 */
#include "track/table.h"

#include <cstring>

TrackTableImage TrackTable;

std::string_view FieldText(const unsigned char* field, int width) {
  // A field filled to its width has no zero byte, so the width has to bound the scan; the view
  // returned points into the field itself.
  int length = 0;
  while (length < width && field[length] != 0) ++length;
  return std::string_view(reinterpret_cast<const char*>(field), static_cast<std::size_t>(length));
}

void StoreFieldText(unsigned char* field, int width, std::string_view text) {
  int position = 0;
  for (; position < width && position < static_cast<int>(text.size()); ++position)
    field[position] = static_cast<unsigned char>(text[position]);
  for (; position < width; ++position) field[position] = 0;
}

void ClearTrackTable() {
  std::memset(&TrackTable, 0, sizeof TrackTable);
  for (TrackEntry& entry : TrackTable.entries) entry.mh = 1;
}
