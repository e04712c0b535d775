#include "track/names.h"

#include <algorithm>

#include "console/backend.h"
#include "console/services/command_line.h"
#include "console/services/directory.h"
#include "console/services/file_errors.h"
#include "console/services/files.h"
#include "console/services/paths.h"
#include "console/services/report.h"

CurrentFileRecord CurrentFile;

namespace {

constexpr std::size_t kNameWidth = kTrackFileNameWidth;
constexpr std::size_t kBaseWidth = 8;

// A name longer than a base of 8 characters keeps its extension only when ".!" begins within
// its first 9 characters; otherwise only the first 8 characters remain.
std::string_view CutLongName(std::string_view name) {
  if (name.size() > kNameWidth) name = name.substr(0, kNameWidth);
  if (name.size() <= kBaseWidth) return name;
  const std::size_t link_mark = name.find(".!");
  if (link_mark != std::string_view::npos && link_mark <= kBaseWidth) return name;
  return name.substr(0, kBaseWidth);
}

// An entry belongs to the family when its name is the base name or begins with the base name
// and a dot. Wildcard characters in the base name match only themselves.
bool InFamily(std::string_view entry, std::string_view base) {
  if (entry.size() < base.size() || !SameNameIgnoringCase(entry.substr(0, base.size()), base))
    return false;
  return entry.size() == base.size() || entry[base.size()] == '.';
}

// The number of a link's name, BASE.!NN: the decimal digits after ".!", which must be all that
// follows; false for any other name of the family.
bool LinkNumberOf(std::string_view entry, std::size_t base_length, std::uint16_t& number) {
  const std::string_view extension = entry.substr(base_length);
  if (extension.size() < 3 || !extension.starts_with(".!")) return false;
  for (const char c : extension.substr(2))
    if (c < '0' || c > '9') return false;
  number = static_cast<std::uint16_t>(NumberFromText(extension.substr(2)));
  return true;
}

// Where a link comes in the search from the current link on: its distance from the number after
// CurrentFile.link_number, counted upwards and round, then its name.
bool ComesBefore(const FamilyLink& a, const FamilyLink& b) {
  const auto distance = [](std::uint16_t number) {
    return static_cast<std::uint16_t>(number - CurrentFile.link_number - 1);
  };
  if (distance(a.number) != distance(b.number)) return distance(a.number) < distance(b.number);
  return TextView(a.name) < TextView(b.name);
}

// Keeps the kMostListedLinks links that come first: while the list is full it is a heap whose
// top is the one that comes last, which a link coming before it replaces.
void KeepLink(OtherLinks& list, const FamilyLink& link) {
  FamilyLink* const links = list.links;
  if (list.count < kMostListedLinks) {
    links[list.count++] = link;
    if (list.count == kMostListedLinks) std::make_heap(links, links + list.count, ComesBefore);
    return;
  }
  ++list.left_out;
  if (!ComesBefore(link, links[0])) return;
  std::pop_heap(links, links + list.count, ComesBefore);
  links[list.count - 1] = link;
  std::push_heap(links, links + list.count, ComesBefore);
}

// How opening the file of the path for reading only goes, under the name it has on disk.
FileOutcome ReadingOutcome(std::string_view path) {
  Text<255> found;
  NameOnDisk(path, found);
  FileHandle file;
  const FileOutcome opened = OpenFileForReading(TextView(found), file);
  if (opened.code == kFileOk) CloseFile(file);
  return opened;
}

}  // namespace

Text<4> LinkExtension(std::string_view name) {
  const std::size_t dot = name.find('.');
  Text<4> extension;
  SetText(extension, dot == std::string_view::npos ? name : name.substr(dot));
  return extension;
}

Text<12> LinkFileName(std::uint16_t n) {
  Text<12> name;
  SetText(name, TextView(CurrentFile.base_name));
  AppendText(name, ".!");
  if (n < 10) AppendChar(name, '0');
  AppendText(name, TextView(DecimalText(n)));
  return name;
}

Text<20> OfferedLinkText() {
  return DecimalText(CurrentFile.link_number);
}

bool SwitchToTypedLink(std::string_view typed, LinkRefusal& refusal) {
  const bool reopens = typed == TextView(OfferedLinkText());
  const Text<kTrackFileNameWidth> name =
      reopens ? CurrentFile.track_file_name
              : LinkFileName(static_cast<std::uint16_t>(NumberFromText(typed)));
  if (ViewOnly) {
    const FileOutcome reading = ReadingOutcome(TextView(PathInTrackDirectory(TextView(name))));
    if (reading.code != kFileOk) {
      refusal = LinkRefusal{name, reading};
      return false;
    }
  }
  if (reopens) return true;
  CurrentFile.track_file_name = name;
  // The digits after BASE.! are what the cut to 12 characters left of the number.
  CurrentFile.link_number = static_cast<std::uint16_t>(
      NumberFromText(TextView(name).substr(CurrentFile.base_name.length + 2)));
  TakeLetterCaseFromDisk();
  return true;
}

void TakeLetterCaseFromDisk() {
  Text<255> found;
  if (!NameOnDisk(TextView(TrackFilePath()), found)) return;
  const std::string_view leaf = LeafOfPath(TextView(found));
  const std::string_view name = TextView(CurrentFile.track_file_name);
  // Another letter case only: of the same length, the base still before the same dot.
  if (leaf == name || !SameNameIgnoringCase(leaf, name)) return;
  SetText(CurrentFile.track_file_name, leaf);
  SetText(CurrentFile.base_name, leaf.substr(0, CurrentFile.base_name.length));
}

void SwitchToFoundLink(std::string_view name, std::uint16_t number) {
  SetText(CurrentFile.track_file_name, name);
  CurrentFile.link_number = number;
}

void ListOtherLinks(std::string_view open_name, OtherLinks& list) {
  list.count = 0;
  list.left_out = 0;
  const std::string_view family = TextView(CurrentFile.base_name);
  DirectorySearch search;
  if (family.empty() || !StartDirectorySearch(search, TextView(CurrentFile.directory))) return;
  std::string_view entry;
  while (NextDirectoryEntry(search, entry)) {
    FamilyLink link;
    if (entry.size() > kNameWidth || entry == open_name || !InFamily(entry, family) ||
        !LinkNumberOf(entry, family.size(), link.number))
      continue;
    SetText(link.name, entry);
    KeepLink(list, link);
  }
  EndDirectorySearch(search);
  std::sort(list.links, list.links + list.count, ComesBefore);
}

Text<255> PathInTrackDirectory(std::string_view name) {
  Text<255> path;
  SetText(path, TextView(CurrentFile.directory));
  AppendText(path, name);
  return path;
}

FileOutcome ViewableTrackFile() {
  if (CurrentFile.track_file_name.length == 0) return FileOutcome{kFileNotFound, 0};
  return ReadingOutcome(TextView(TrackFilePath()));
}

Text<255> TrackFilePath() {
  return PathInTrackDirectory(TextView(CurrentFile.track_file_name));
}

bool SetTrackFileName(std::string_view given) {
  const std::string_view leaf = LeafOfPath(given);
  const std::string_view directory = given.substr(0, given.size() - leaf.size());
  if (directory.size() > kMaxDirectoryLength) return false;
  if (given.empty()) {
    CurrentFile.track_file_name.length = 0;
    return true;
  }
  SetText(CurrentFile.directory, directory);
  const std::string_view name = CutLongName(leaf);
  const std::size_t dot = name.find('.');
  if (dot != std::string_view::npos && dot > 0) {
    SetText(CurrentFile.base_name, name.substr(0, dot));
    if (name.substr(dot).starts_with(".!")) {
      CurrentFile.link_number = static_cast<std::uint16_t>(NumberFromText(name.substr(dot + 2, 2)));
      SetText(CurrentFile.track_file_name, name);
      return true;
    }
  } else {
    SetText(CurrentFile.base_name, name);
  }
  CurrentFile.track_file_name = LinkFileName(1);
  CurrentFile.link_number = 1;
  return true;
}

std::uint16_t CountLinks() {
  const Text<4> own_extension = LinkExtension(TextView(CurrentFile.track_file_name));
  const std::string_view family = TextView(CurrentFile.base_name);
  std::uint32_t count = 0;
  bool dated = false;
  DirectorySearch search;
  if (!family.empty() && StartDirectorySearch(search, TextView(CurrentFile.directory))) {
    std::string_view entry;
    while (NextDirectoryEntry(search, entry)) {
      if (!InFamily(entry, family)) continue;
      ++count;
      if (SameNameIgnoringCase(TextView(LinkExtension(entry)), TextView(own_extension)) &&
          CurrentEntryDate(search, CurrentFile.file_date))
        dated = true;
    }
    EndDirectorySearch(search);
  }
  if (!dated) CurrentFile.file_date = Today();
  if (count == 0) return 1;
  return count > 65535 ? 65535 : static_cast<std::uint16_t>(count);
}

// A directory part that the program cannot hold would otherwise lead to another file.
[[noreturn]] void EndWithPathTooLong(std::string_view given) {
  ReportText note;
  AppendText(note, "quorvax: path too long (a directory part of more than ");
  AppendText(note, TextView(DecimalText(kMaxDirectoryLength)));
  AppendText(note, " bytes): ");
  AppendVisible(note, given);
  AddExitNote(note);
  EndProgram(kPathNotFound);
}
