/*
 * Holds the one table in memory and maps an entry's field to its bytes and their text, the entry
 * overloads finding address and width and then using the raw byte overloads.
 */
#include "track/table.h"

#include <cstring>

TrackTableImage TrackTable;

std::string_view FieldText(const unsigned char* field, int width) {
  int length = 0;
  while (length < width && field[length] != 0) ++length;
  // The view points into the field itself, so a later store changes what it shows.
  return std::string_view(reinterpret_cast<const char*>(field), static_cast<std::size_t>(length));
}

void StoreFieldText(unsigned char* field, int width, std::string_view text) {
  int position = 0;
  for (; position < width && position < static_cast<int>(text.size()); ++position)
    field[position] = static_cast<unsigned char>(text[position]);
  // Without this, "AB" stored over "WXYZ" would read back as "ABYZ".
  for (; position < width; ++position) field[position] = 0;
}

unsigned char* FieldBytes(TrackEntry& entry, EntryField field) {
  switch (field) {
    case EntryField::kTrackString: return entry.track_string;
    case EntryField::kReplyString: return entry.reply_string;
    case EntryField::kMH: break;
  }
  return &entry.mh;
}

// The cast only reuses the switch above, which takes an address and writes nothing.
const unsigned char* FieldBytes(const TrackEntry& entry, EntryField field) {
  return FieldBytes(const_cast<TrackEntry&>(entry), field);
}

std::string_view FieldText(const TrackEntry& entry, EntryField field) {
  return FieldText(FieldBytes(entry, field), FieldWidth(field));
}

void StoreFieldText(TrackEntry& entry, EntryField field, std::string_view text) {
  StoreFieldText(FieldBytes(entry, field), FieldWidth(field), text);
}

void ClearTrackTable() {
  std::memset(&TrackTable, 0, sizeof TrackTable);
  for (TrackEntry& entry : TrackTable.entries) entry.mh = 1;
}
