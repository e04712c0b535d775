// The status line on row 25: the program's name and version, the mark of unsaved edits right
// after them, and what the keys do in the place where the user is.
//
// A place is where keys are read: the grid, the cell editor and the three prompts. Each has its
// own words on the status line, from one table (WordsOf); in view mode the grid and the prompts
// name what they do there, since nothing is saved or created. The table is also the one list of
// each place's keys for anything else that names them: the help (edit/help.h) shows each key
// with what it does. (While the window is too small, the terminal backend shows a notice of its
// own in place of the screen, console/terminal/render.h.)
#pragma once

#include <span>
#include <string_view>

#include "console/services/file_errors.h"
#include "console/text.h"
#include "screen/layout.h"

enum class Place {
  kGrid,        // moving over the cells
  kCellEditor,  // editing a cell in place
  kNamePrompt,  // typing a track file name: after F9, or at a start without a name
  kLinkPrompt,  // typing a link number after L
  kFindPrompt,  // typing a text to find after / or Ctrl+F, on the status line itself
};

// One key of a place: as the status line names it, "Enter" and "edit", and what the help says
// it does. A key without an action is left off the status line.
struct PlaceKey {
  std::string_view key;
  std::string_view action;
  std::string_view help;
};

// What the status line says in a place: the words before the keys (empty for none), the width of
// a field typed into after them (0 for none; the line holds blanks there), and the keys.
struct PlaceWords {
  std::string_view lead;
  std::span<const PlaceKey> keys;
  int field_width = 0;
};

// The find prompt's field on the status line: after the version, its mark, a blank, the lead
// "Find:" and a blank; as wide as the widest cell.
constexpr std::string_view kFindLead = "Find:";
constexpr int kFindFieldWidth = kReplyStringWidth;
constexpr int kFindFieldColumn = kModifiedMarkColumn + 2 + static_cast<int>(kFindLead.size()) + 1;

// The words of a place's status line. In view mode (view_only) the grid and the prompts have their
// own; with unsaved edits the link prompt says that its ending keys, which both load a table, drop
// them.
PlaceWords WordsOf(Place place, bool view_only, bool unsaved_edits = false);

// The status line's text takes columns 1-78; columns 79 and 80 stay blank.
constexpr int kStatusTextWidth = 78;
using StatusText = Text<kStatusTextWidth>;

// The status line's text for a version: " Quorvax v" and the version, a blank that holds the mark
// (ModifiedMarkColumnFor), a blank, then the lead, the field's blanks after one more, and each key
// that has an action with it, two blanks apart; blanks fill the rest. A word that does not fit
// whole is left out, with all after it, so that a longer version costs the last keys and never a
// part of one.
StatusText StatusLineText(std::string_view version, const PlaceWords& words);

// Draws the whole status line of the place, light cyan on blue over all 80 columns, with the
// modified mark when modified. Reads ViewOnly. Leaves the whole screen as the output window.
void DrawStatusLine(Place place, bool modified);

// Notices: words in place of the keys, shown until the next key of the place (the help's keys
// aside, which leave the screen as it was), when EndNotice puts the place's line back. Words
// longer than the line are cut.
//
// The table was just written to the named file. No mark: the file holds the table.
void DrawSavedNotice(std::string_view file_name);
// The named file was just created, with 16 empty entries. No mark either.
void DrawNewFileNotice(std::string_view file_name);
// Any other notice, with the mark when modified.
void DrawNotice(std::string_view words, bool modified);
// View mode did not open the named file: why, in the file service's words, and for a file that
// is not there, that view mode creates none.
void DrawUnreadableNotice(std::string_view file_name, const FileOutcome& outcome, bool modified);

// After a key: when a notice shows, draws the line of the place it covers again, with the mark
// it had. The cursor and the colours stay as they were, so an editor may call it between keys.
void EndNotice();

// How many characters a notice may have: what the status line holds after the version, its mark
// and a blank. DrawNotice cuts longer words there.
int NoticeRoom();

// Draws the modified mark, or the blank in its place, and nothing else.
void DrawModifiedMark(bool modified);

// The cell editor's status line names its mode, OVR or INS, as its first word, after the mark
// and a blank, so that the mode shows on a terminal whose cursor has a single shape too.
// DrawEditMode writes the word of the mode there and nothing else, and leaves the colours and the
// cursor as they were. Pre: the cell editor's status line is shown.
constexpr int kEditModeColumn = kModifiedMarkColumn + 2;
void DrawEditMode(bool insert_mode);

// What the status line shows. Written by the procedures above; read by the grid editor, which
// draws the mark only when it changes, and by EndNotice.
struct StatusLineRecord {
  bool mark_shown = false;
  bool notice_shown = false;
  // The place whose line was drawn last, and whether with the unsaved edits' words and mark: the
  // line a notice covers.
  Place place = Place::kGrid;
  bool unsaved_edits = false;
};
extern StatusLineRecord StatusLine;
