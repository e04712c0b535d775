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

struct TrackTableImage {
  TrackEntry entries[kEntryCount];  // entry n (1-16) is entries[n - 1]
};

static_assert(sizeof(TrackEntry) == 61, "a track entry is 61 bytes");
static_assert(sizeof(TrackTableImage) == 976, "a track file is 976 bytes");

constexpr std::size_t kTrackFileSize = sizeof(TrackTableImage);

// The one table of the program: what the last load, creation or commit put there. Written by
// OpenTrackFile (load, create) and CommitCell; read by SaveTrackFile, DrawTrackTable and
// SelectCell.
extern TrackTableImage TrackTable;

// The text of a field: its bytes up to the first zero byte, or the whole field.
std::string_view FieldText(const unsigned char* field, int width);

// Stores a text into a field: its characters from the first byte, zero bytes after it up to the
// width. A text longer than the field keeps its first characters.
void StoreFieldText(unsigned char* field, int width, std::string_view text);

// Every entry empty: all text bytes zero, MH 1.
void ClearTrackTable();
