// Finding a text in the cells: in the table shown, from the cell after the highlight on in reading
// order (Track String, Reply String and MH of entry 1, then entry 2, ...) to the end, then
// through the family's other links in number order (track/names.h), read from their files without
// loading them, and round to the start of the table shown and its highlighted cell. A cell holds
// the text when the text it shows contains it, letter case ignored (console/cp437.h): a Reply
// String's 13 as «, an MH as its digits.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/text.h"
#include "screen/status_line.h"
#include "track/names.h"

// The text of the last find, which F3 finds again; empty before the first. Written by
// RememberFindText; read by the grid editor's F3 and its empty find prompt.
extern Text<kFindFieldWidth> LastFindText;

void RememberFindText(std::string_view text);

enum class FindOutcome {
  kInThisLink,     // a cell of the table shown holds it (cell)
  kOnlyHere,       // only the highlighted cell holds it
  kInOtherLink,    // a cell of another link holds it (link, cell)
  kNotInThisLink,  // the table shown holds it nowhere, and the family was not searched
  kNotFound,       // no cell of the family holds it
};

// The links a search through the family did not read: those that could not be read (the first
// of them named, with what reading it gave), and those beyond the most one search lists.
struct SkippedLinks {
  int unreadable = 0;
  FamilyLink first_unreadable;
  FileOutcome why_unreadable;
  int left_out = 0;
};

struct FindResult {
  FindOutcome outcome = FindOutcome::kNotFound;
  int column = 0;  // the cell found (1-3, 1-16)
  int row = 0;
  FamilyLink link;  // for kInOtherLink: the link that holds it
  SkippedLinks skipped;
};

// Finds the next cell after the one at column and row (1-3, 1-16) that holds text (not empty).
// With this_link_only the other links are not searched: the search goes round the table shown.
// Nothing is loaded, drawn or changed.
FindResult FindNextCell(std::string_view text, int column, int row, bool this_link_only);

// Says on the status line what the find of text found, until the next key: "Found in NAME" for
// another link, "Only this cell holds TEXT", "Not found: TEXT", or for a table with unsaved edits
// that the family was not searched and how to let it be; and the links skipped on the way. A
// match in the table shown needs no words: the grid's own status line is drawn. The bell sounds
// when nothing was found. Reads ViewOnly.
void SayWhatFindFound(const FindResult& found, std::string_view text, bool modified);
