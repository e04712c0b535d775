// The entry points of the fuzz targets, shared by the libFuzzer builds of fuzz/run.sh and the
// corpus replay test (tests/app/robust_corpus_test.cpp), which runs the same inputs under g++.
//
//   FuzzImageInput: the input is a track file. Shorter than 976 bytes, opening it must end with
//   code 100 and leave it as it was; otherwise it is opened, every cell visited, saved, and it
//   must be byte for byte what it was, with the session invariants held after every key.
//   FuzzKeysInput: the first byte chooses the start (bit 0: a track file of the next 976 bytes;
//   otherwise a new file); the remaining bytes are key codes, a 0 taking the byte after it as
//   its scan code. The invariants are checked after every key.
//   FuzzTextInput: the input is a text for --import. Read whole, one byte at a time and in
//   pieces of other sizes, it must give the same table or the same error at the same place; a
//   table read from it must come back from its own text form; and the input's bytes taken as
//   a table (cut or padded with zeros to 976) must come back exactly from their text form.
//
// Each returns what went wrong, or an empty text. Every input runs in a private scratch
// directory, emptied first; the working directory is given back afterwards.
#pragma once

#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "console/keys.h"
#include "tests/support/session_watch.h"
#include "track/text_form.h"

namespace fuzz {

inline const std::string& ScratchDirectory() {
  static const std::string directory = [] {
    char pattern[] = "/tmp/quorvax-fuzz-XXXXXX";
    return std::string(mkdtemp(pattern) != nullptr ? pattern : "");
  }();
  return directory;
}

// Removes every entry of the scratch directory (the program creates only plain files there).
inline void EmptyScratchDirectory() {
  DIR* directory = opendir(".");
  if (directory == nullptr) return;
  std::vector<std::string> names;
  while (const dirent* entry = readdir(directory)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(directory);
  for (const std::string& name : names)
    if (unlink(name.c_str()) != 0) rmdir(name.c_str());
}

// Runs the work inside the emptied scratch directory and comes back to where it was.
template <typename Work>
std::string InScratchDirectory(Work work) {
  char before[4096];
  if (getcwd(before, sizeof before) == nullptr || ScratchDirectory().empty() ||
      chdir(ScratchDirectory().c_str()) != 0)
    return "no scratch directory";
  EmptyScratchDirectory();
  const std::string problem = work();
  EmptyScratchDirectory();
  if (chdir(before) != 0) return "cannot return to " + std::string(before);
  return problem;
}

inline void WriteBytes(const char* name, const std::uint8_t* data, std::size_t size) {
  if (FILE* file = std::fopen(name, "wb")) {
    if (size > 0) std::fwrite(data, 1, size, file);
    std::fclose(file);
  }
}

inline std::string FuzzImageInput(const std::uint8_t* data, std::size_t size) {
  return InScratchDirectory([&]() -> std::string {
    const std::string image(reinterpret_cast<const char*>(data), size);
    WriteBytes("FUZZ.!01", data, size);
    std::vector<std::vector<int>> tour;
    for (int cell = 0; cell < 48; ++cell) {
      tour.push_back({kKeyEnter});
      tour.push_back({kKeyExtended, kScanF9});
      tour.push_back({kKeyExtended, cell % 3 == 2 ? kScanDown : kScanRight});
      if (cell % 3 == 2) tour.push_back({kKeyExtended, kScanRight});
    }
    tour.push_back({'S'});
    std::size_t next = 0;
    watch::WatchedSession session;
    const int status = session.Run("FUZZ", [&](watch::Mode) {
      return next < tour.size() ? tour[next++] : std::vector<int>{};
    });
    if (!session.problem().empty()) return session.problem();
    const int expected = size < 976 ? 100 : 0;
    if (status != expected)
      return "ended with " + std::to_string(status) + " instead of " + std::to_string(expected);
    if (watch::FileBytes("FUZZ.!01") != image) return "the file changed without an edit";
    return "";
  });
}

inline std::string FuzzKeysInput(const std::uint8_t* data, std::size_t size) {
  return InScratchDirectory([&]() -> std::string {
    std::size_t next = 0;
    if (size > 0 && (data[0] & 1) && size >= 977) {
      WriteBytes("FUZZ.!01", data + 1, 976);
      next = 977;
    } else {
      next = size > 0 ? 1 : 0;
    }
    watch::WatchedSession session;
    const int status = session.Run("FUZZ", [&](watch::Mode mode) {
      if (next >= size) return std::vector<int>{};
      int code = data[next++];
      if (code == kKeyExtended)
        return std::vector<int>{kKeyExtended, next < size ? data[next++] : 0};
      // A typed name stays in the scratch directory and in one letter case, so the checks find
      // the file the program opened.
      if (mode == watch::Mode::kNamePrompt) {
        if (code == '/') code = '_';
        if (code >= 'a' && code <= 'z') code -= 'a' - 'A';
      }
      return std::vector<int>{code};
    });
    if (!session.problem().empty()) return session.problem();
    if (status != 0) return "ended with status " + std::to_string(status);
    return "";
  });
}

// What reading a text gave: the table, or where and why it failed.
struct TextReading {
  bool read = false;
  TrackTableImage image{};
  TextFormError error;
};

inline std::string Describe(const TextReading& reading) {
  if (reading.read) return "a table";
  return std::to_string(reading.error.line) + ":" + std::to_string(reading.error.column) + ": " +
         std::string(TextView(reading.error.message));
}

inline bool SameReading(const TextReading& a, const TextReading& b) {
  if (a.read != b.read) return false;
  if (a.read) return std::memcmp(&a.image, &b.image, sizeof a.image) == 0;
  return a.error.line == b.error.line && a.error.column == b.error.column &&
         TextView(a.error.message) == TextView(b.error.message);
}

inline TextReading ReadWhole(std::string_view text) {
  TextReading reading;
  reading.read = ReadWholeTableText(text, reading.image, reading.error);
  return reading;
}

// Reads the text in pieces whose sizes go round the given list (0 is an empty piece).
inline TextReading ReadInPieces(std::string_view text, const std::vector<std::size_t>& sizes) {
  TableTextReader reader;
  StartTableText(reader);
  std::size_t at = 0;
  for (std::size_t turn = 0; at < text.size(); ++turn) {
    const std::size_t size = std::min(sizes[turn % sizes.size()], text.size() - at);
    ReadTableText(reader, text.substr(at, size));
    at += size;
  }
  TextReading reading;
  reading.read = EndTableText(reader);
  reading.image = reader.image;
  reading.error = reader.error;
  return reading;
}

inline std::string TextOf(const TrackTableImage& image, std::uint64_t bytes_after) {
  TableText text;
  WriteTableText(image, bytes_after, text);
  return std::string(TextView(text));
}

inline std::string FuzzTextInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const TextReading whole = ReadWhole(text);
  const std::vector<std::size_t> piece_sizes[] = {{1}, {2, 0, 3, 5, 1, 8, 13, 64}, {4096}};
  for (const std::vector<std::size_t>& sizes : piece_sizes) {
    const TextReading streamed = ReadInPieces(text, sizes);
    if (!SameReading(whole, streamed))
      return "read whole: " + Describe(whole) + "; in pieces of " + std::to_string(sizes[0]) +
             "...: " + Describe(streamed);
  }

  // The text form of a table that was read reads back to that table, and is its own text form.
  if (whole.read) {
    const std::string own = TextOf(whole.image, 0);
    const TextReading again = ReadWhole(own);
    if (!again.read) return "the text form of the table read fails at " + Describe(again);
    if (std::memcmp(&again.image, &whole.image, sizeof whole.image) != 0)
      return "the text form of the table read gives another table";
    if (TextOf(again.image, 0) != own) return "the text form is not the same the second time";
  }

  // Any 976 bytes come back exactly from their text form, the line of the bytes after the
  // table included.
  TrackTableImage image{};
  std::memcpy(&image, data, std::min(size, sizeof image));
  const std::uint64_t bytes_after = size > sizeof image ? size - sizeof image : 0;
  const TextReading back = ReadWhole(TextOf(image, bytes_after));
  if (!back.read) return "the text form of the input's bytes fails at " + Describe(back);
  if (std::memcmp(&back.image, &image, sizeof image) != 0)
    return "the input's bytes do not come back from their text form";
  return "";
}

}  // namespace fuzz
