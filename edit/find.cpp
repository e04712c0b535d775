#include "edit/find.h"

#include "console/cp437.h"
#include "console/screen.h"
#include "console/services/command_line.h"
#include "console/services/file_errors.h"
#include "console/services/paths.h"
#include "screen/cells.h"
#include "track/disk_file.h"
#include "track/storage.h"
#include "track/table.h"

Text<kFindFieldWidth> LastFindText;

namespace {

constexpr int kCellCount = kGridRows * kGridColumns;

using FoldedText = Text<kFindFieldWidth>;

FoldedText Folded(std::string_view text) {
  FoldedText folded;
  for (const char c : text) AppendChar(folded, Cp437UpperCase(static_cast<unsigned char>(c)));
  return folded;
}

// The glyphs of the cell (index 0-47 in reading order), folded, as the grid shows them.
FoldedText ShownText(const TrackTableImage& table, int index) {
  const int column = index % kGridColumns + 1;
  const CellText text = ShownCellText(table.entries[index / kGridColumns], column);
  return Folded(TextView(CellTextGlyphs(column, TextView(text))));
}

bool Holds(const TrackTableImage& table, int index, const FoldedText& wanted) {
  return TextView(ShownText(table, index)).find(TextView(wanted)) != std::string_view::npos;
}

// The first cell from index first up to, not including, end that holds the text; -1 for none.
int FirstHolding(const TrackTableImage& table, int first, int end, const FoldedText& wanted) {
  for (int index = first; index < end; ++index)
    if (Holds(table, index, wanted)) return index;
  return -1;
}

void PlaceAt(FindResult& result, FindOutcome outcome, int index) {
  result.outcome = outcome;
  result.column = index % kGridColumns + 1;
  result.row = index / kGridColumns + 1;
}

// The other links in the order of the search, each read in turn; the first that holds the text
// is the result's link. Links that cannot be read are counted and skipped.
bool FindInOtherLinks(const FoldedText& wanted, FindResult& result) {
  static OtherLinks links;  // a thousand names, kept off the stack that holds the directory search
  ListOtherLinks(LeafOfPath(TextView(DiskFile.path)), links);
  SkippedLinks& skipped = result.skipped;
  skipped.left_out = links.left_out;
  for (int i = 0; i < links.count; ++i) {
    TrackTableImage image;
    const FileOutcome read = ReadLinkTable(TextView(links.links[i].name), image);
    if (read.code != kFileOk) {
      if (skipped.unreadable++ == 0) {
        skipped.first_unreadable = links.links[i];
        skipped.why_unreadable = read;
      }
    } else if (const int index = FirstHolding(image, 0, kCellCount, wanted); index >= 0) {
      PlaceAt(result, FindOutcome::kInOtherLink, index);
      result.link = links.links[i];
      return true;
    }
  }
  return false;
}

using Notice = Text<255>;

// What the skipped links come to, after "; ": "NAME skipped (short read)", or "3 links skipped,
// NAME: short read"; and the links left out of a very large family. Empty when none was skipped.
Notice SkippedWords(const SkippedLinks& skipped) {
  Notice words;
  const std::string_view first = TextView(skipped.first_unreadable.name);
  const std::string_view why = FileErrorWords(skipped.why_unreadable.code);
  if (skipped.unreadable == 1) {
    AppendText(words, "; ");
    AppendText(words, first);
    AppendText(words, " skipped (");
    AppendText(words, why);
    AppendText(words, ")");
  } else if (skipped.unreadable > 1) {
    AppendText(words, "; ");
    AppendText(words, TextView(DecimalText(static_cast<std::uint32_t>(skipped.unreadable))));
    AppendText(words, " links skipped, ");
    AppendText(words, first);
    AppendText(words, ": ");
    AppendText(words, why);
  }
  if (skipped.left_out > 0) {
    AppendText(words, "; ");
    AppendText(words, TextView(DecimalText(static_cast<std::uint32_t>(skipped.left_out))));
    AppendText(words, " links not searched");
  }
  return words;
}

// The lead, the text and the rest, the text cut (and ended by "...") where the whole would not
// fit on the status line.
Notice WithText(std::string_view lead, std::string_view text, std::string_view rest) {
  const std::size_t room = static_cast<std::size_t>(NoticeRoom());
  constexpr std::string_view kCut = "...";
  Notice words;
  AppendText(words, lead);
  if (lead.size() + text.size() + rest.size() <= room) {
    AppendText(words, text);
  } else if (lead.size() + kCut.size() + rest.size() < room) {
    AppendText(words, text.substr(0, room - lead.size() - kCut.size() - rest.size()));
    AppendText(words, kCut);
  }
  AppendText(words, rest);
  return words;
}

Notice WordsFor(const FindResult& found, std::string_view text) {
  const Notice skipped = SkippedWords(found.skipped);
  const std::string_view rest = TextView(skipped);
  Notice words;
  switch (found.outcome) {
    case FindOutcome::kInThisLink:
      if (rest.size() > 2) SetText(words, rest.substr(2));  // only what was skipped
      return words;
    case FindOutcome::kOnlyHere: return WithText("Only this cell holds ", text, rest);
    case FindOutcome::kInOtherLink: return WithText("Found in ", TextView(found.link.name), rest);
    case FindOutcome::kNotFound: return WithText("Not found: ", text, rest);
    case FindOutcome::kNotInThisLink:
      // The other links are read from their files: a table with edits that are not there yet
      // would be left for one of them, the edits lost.
      SetText(words, ViewOnly ? "Not in this link: undo the tries (U) to search the family"
                              : "Not in this link: save (S) to search the family");
      return words;
  }
  return words;
}

}  // namespace

void SayWhatFindFound(const FindResult& found, std::string_view text, bool modified) {
  if (found.outcome == FindOutcome::kNotFound || found.outcome == FindOutcome::kNotInThisLink)
    SoundBell();
  const Notice words = WordsFor(found, text);
  if (words.length == 0)
    DrawStatusLine(Place::kGrid, modified);
  else
    DrawNotice(TextView(words), modified);
}

void RememberFindText(std::string_view text) {
  SetText(LastFindText, text);
}

FindResult FindNextCell(std::string_view text, int column, int row, bool this_link_only) {
  const FoldedText wanted = Folded(text);
  const int here = (row - 1) * kGridColumns + column - 1;
  FindResult result;
  if (const int after = FirstHolding(TrackTable, here + 1, kCellCount, wanted); after >= 0) {
    PlaceAt(result, FindOutcome::kInThisLink, after);
    return result;
  }
  if (!this_link_only && FindInOtherLinks(wanted, result)) return result;
  // Round to the start of the table shown; the highlighted cell comes last.
  if (const int before = FirstHolding(TrackTable, 0, here + 1, wanted); before >= 0)
    PlaceAt(result, before == here ? FindOutcome::kOnlyHere : FindOutcome::kInThisLink, before);
  else
    result.outcome = this_link_only ? FindOutcome::kNotInThisLink : FindOutcome::kNotFound;
  return result;
}
