// The track file format: 16 entries of 61 bytes, the whole 976-byte file image, no header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

constexpr int kTrackStringWidth = 20;
constexpr int kReplyStringWidth = 40;
constexpr int kEntryCount = 16;

struct TrackEntry {
  unsigned char track_string[kTrackStringWidth];
  unsigned char reply_string[kReplyStringWidth];
  std::uint8_t mh;
};

// A field of an entry, numbered 1-3 in the order the fields stand in it. The number is also the
// field's place elsewhere: a grid cell's column is the number of the field it shows, and an entry
// line of the text form holds field n after its n-th tab.
enum class EntryField : std::uint8_t { kTrackString = 1, kReplyString = 2, kMH = 3 };
constexpr int kEntryFieldCount = 3;

// The field numbered n (1-3). Async-signal-safe.
constexpr EntryField FieldNumbered(int n) {
  return static_cast<EntryField>(n);
}

// The Track and Reply Strings hold text; MH holds a number.
constexpr bool IsTextField(EntryField field) {
  return field != EntryField::kMH;
}

// How many bytes of the entry the field takes: 20, 40 and 1.
constexpr int FieldWidth(EntryField field) {
  switch (field) {
    case EntryField::kTrackString: return kTrackStringWidth;
    case EntryField::kReplyString: return kReplyStringWidth;
    case EntryField::kMH: break;
  }
  return static_cast<int>(sizeof(TrackEntry::mh));
}

// The width of the widest field, the Reply String: room for the bytes of any field.
constexpr int kWidestFieldWidth = kReplyStringWidth;

// The field's name, as the table's headings and the program's messages write it.
// Async-signal-safe.
constexpr std::string_view FieldName(EntryField field) {
  switch (field) {
    case EntryField::kTrackString: return "Track String";
    case EntryField::kReplyString: return "Reply String";
    case EntryField::kMH: break;
  }
  return "MH";
}

// The field's bytes in the entry, FieldWidth of them.
unsigned char* FieldBytes(TrackEntry& entry, EntryField field);
const unsigned char* FieldBytes(const TrackEntry& entry, EntryField field);

struct TrackTableImage {
  TrackEntry entries[kEntryCount];  // entry n (1-16) is entries[n - 1]
};

static_assert(sizeof(TrackEntry) == 61, "a track entry is 61 bytes");
static_assert(sizeof(TrackTableImage) == 976, "a track file is 976 bytes");

constexpr std::size_t kTrackFileSize = sizeof(TrackTableImage);

// The one table of the program: what the last load or creation put there, with the changes made
// since. Written by OpenTrackFile (load, create), by CommitCell (a typed edit, and through
// PutTextInCell a paste or a cut), by MoveEntry, and by UndoChange and RedoChange. Read by
// SaveTrackFile, DrawTrackTable and DrawTableRow, SelectCell and CommittedEntry, RecordCommit,
// CopyCell, FindNextCell, MoveEntry, and the rescue (TableHasUnsavedEdits and the rescue file).
extern TrackTableImage TrackTable;

// The text of a field: its bytes up to the first zero byte, or the whole field.
std::string_view FieldText(const unsigned char* field, int width);

// Stores a text into a field: its characters from the first byte, zero bytes after it up to the
// width. A text longer than the field keeps its first characters.
void StoreFieldText(unsigned char* field, int width, std::string_view text);

// The same for a text field of an entry (the Track or Reply String).
std::string_view FieldText(const TrackEntry& entry, EntryField field);
void StoreFieldText(TrackEntry& entry, EntryField field, std::string_view text);

// Every entry empty: all text bytes zero, MH 1.
void ClearTrackTable();
