// Track file names and links: families of files BASE.!01, BASE.!02, ... that share a base name.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/backend.h"
#include "console/services/file_errors.h"
#include "console/text.h"

// The most characters a track file name has; also the width of the name prompt.
constexpr int kTrackFileNameWidth = 12;

// A name is a path: the directory part is kept as given, and the forming of the BASE.!NN name
// applies to its last component. The directory part may have at most kMaxDirectoryLength bytes,
// so that with the file name it fits in a text of 255.
constexpr std::size_t kMaxDirectoryLength = 255 - kTrackFileNameWidth;

// The track file being edited, named by what the user gave: one record, so that a reader meets
// the open file as one thing. The comments here name its fields alone (base_name is
// CurrentFile.base_name).
struct CurrentFileRecord {
  // The directory of the name as given, with its last "/"; empty for the current directory.
  Text<kMaxDirectoryLength> directory;
  // The file's name within the directory; empty when the user ended the program at the prompt.
  Text<kTrackFileNameWidth> track_file_name;
  // The file name before its first dot: the family's common name, as typed, in the letter case of
  // the file on disk when the name leads to one of another case.
  Text<8> base_name;
  // The current link's number, as read from its name (1 for a name given the default extension).
  std::uint16_t link_number = 0;
  // How many directory entries belong to the family (at least 1).
  std::uint16_t link_count = 1;
  // The current link's modification date, or today's date when it was not found.
  Date file_date;
};

// Written by SetTrackFileName (all but link_count and file_date), file_date by CountLinks,
// link_count from what CountLinks returns by the name prompt and by the grid editor when it opens
// another link (the link switch and the find), track_file_name and link_number also by
// SwitchToTypedLink and SwitchToFoundLink, and the letter case of track_file_name and base_name by
// TakeLetterCaseFromDisk. Read by the procedures here (the link names, the family count and
// listing, the paths), the file steps of track/storage.cpp, the header (ShowFileInfo), the name
// prompt and the driver (an empty track_file_name ends the program).
extern CurrentFileRecord CurrentFile;

// The path of the file: directory followed by track_file_name.
Text<255> TrackFilePath();
// The path of another entry of the directory, such as another link of the family.
Text<255> PathInTrackDirectory(std::string_view name);

// Sets directory, track_file_name, base_name and link_number from a name as given by the user
// (no input, no drawing); an empty name empties track_file_name alone. The name prompt
// (edit/prompts.h) uses it after reading the name. False, with nothing changed, when the
// directory part is longer than kMaxDirectoryLength.
bool SetTrackFileName(std::string_view given);

// Gives track_file_name and base_name the letter case of the file the name leads to on disk
// (NameOnDisk: foo.!01 is FOO.!01 when only that is there), so that the header names the file
// that is loaded and saved. A name that leads to no file keeps its case. The name prompt calls it
// after SetTrackFileName; SwitchToTypedLink calls it itself.
void TakeLetterCaseFromDisk();

// Ends the program for a name whose directory part SetTrackFileName refused, before any file is
// touched: status kPathNotFound and a note that names it (shown visibly).
[[noreturn]] void EndWithPathTooLong(std::string_view given);

// Counts the entries of the directory in the family of base_name and sets file_date from the
// entry with the extension of track_file_name; returns the count.
std::uint16_t CountLinks();

// The text the link prompt offers: the current link_number in decimal.
Text<20> OfferedLinkText();

// The link switch: makes the link that the text typed at the link prompt names the current file,
// changing track_file_name and link_number (directory and base_name stay, but for the letter
// case of the link's file on disk). The offered text given back unchanged (Esc, or Enter on it)
// names the file that is open, whatever the form of its name (FOO.!1 stays FOO.!1). Any other text
// names link NumberFromText(typed) of the family, named by LinkFileName; a number too long for the
// 12 characters of a name loses its last digits with the name, and link_number is the number whose
// digits remain. In view mode a link whose file cannot be read is refused: false, nothing changes,
// and refusal says which file and why. link_count and file_date are the caller's to renew
// (CountLinks) once the link is open.
struct LinkRefusal {
  Text<kTrackFileNameWidth> file_name;
  FileOutcome outcome;
};
bool SwitchToTypedLink(std::string_view typed, LinkRefusal& refusal);

// The find's link switch: makes the link of that name and number, found in the directory by
// ListOtherLinks, the current file (directory and base_name stay). link_count and file_date are
// the caller's to renew once the link is open.
void SwitchToFoundLink(std::string_view name, std::uint16_t number);

// A link of the family as the directory holds it: its entry's name and the number its extension
// gives (".!" and decimal digits, the number kept in 16 bits as link_number is).
struct FamilyLink {
  Text<kTrackFileNameWidth> name;
  std::uint16_t number = 0;
};

// The most links one listing holds, many times the family of 99 that two-digit numbers make.
constexpr int kMostListedLinks = 1000;

// The links of the family other than the open file, in the order in which a search through the
// family visits them: by number from the one after link_number up, coming round from 0 to
// link_number itself, links of one number in byte order of their names. A family larger than
// kMostListedLinks keeps the ones that come first, and says how many it left out. Written by
// ListOtherLinks; read by its caller.
struct OtherLinks {
  FamilyLink links[kMostListedLinks];
  int count = 0;
  int left_out = 0;
};

// Lists the other links of base_name's family with one read of the directory, as CountLinks
// reads it: the entries whose name is base_name (letter case ignored), ".!" and decimal digits, and
// no longer than a track file name, except open_name, the open file's entry. Nothing else is asked
// of the file system: the cost is that of the family count.
void ListOtherLinks(std::string_view open_name, OtherLinks& list);

// How opening the named file (TrackFilePath, under the name it has on disk) for reading only
// goes: kFileOk when view mode can show it; kFileNotFound for an empty track_file_name. Never
// fails.
FileOutcome ViewableTrackFile();

// The name of link n of the current family: base_name, ".!", n with at least two digits, cut to
// 12 characters.
Text<12> LinkFileName(std::uint16_t n);

// The characters from the name's first dot, at most four; a name without a dot gives its first
// four characters.
Text<4> LinkExtension(std::string_view name);
