// The status line on row 25: the program's name and version, the mark of unsaved edits right
// after them, and what the keys do in the place where the user is.
//
// A place is where keys are read: the grid, the cell editor and the two prompts. Each has its
// own words on the status line, from one table (WordsOf); in view mode the grid and the prompts
// name what they do there, since nothing is saved or created. The table is also the one list of
// each place's keys for anything else that names them: the help (edit/help.h) shows each key
// with what it does. (While the window is too small, the terminal backend shows a notice of its
// own in place of the screen, console/terminal/render.h.)
#pragma once

#include <span>
#include <string_view>

#include "console/text.h"
#include "screen/layout.h"

enum class Place {
  kGrid,        // moving over the cells
  kCellEditor,  // editing a cell in place
  kNamePrompt,  // typing a track file name: after F9, or at a start without a name
  kLinkPrompt,  // typing a link number after L
};

// One key of a place: as the status line names it, "Enter" and "edit", and what the help says
// it does. A key without an action is left off the status line.
struct PlaceKey {
  std::string_view key;
  std::string_view action;
  std::string_view help;
};

// What the status line says in a place: the words before the keys (empty for none) and the keys.
struct PlaceWords {
  std::string_view lead;
  std::span<const PlaceKey> keys;
};

// The words of a place's status line. In view mode (view_only) the grid and the prompts have their
// own; with unsaved edits the link prompt says that its ending keys, which both load a table, drop
// them.
PlaceWords WordsOf(Place place, bool view_only, bool unsaved_edits = false);

// The status line's text takes columns 1-78; columns 79 and 80 stay blank.
constexpr int kStatusTextWidth = 78;
using StatusText = Text<kStatusTextWidth>;

// The status line's text for a version: " Quorvax v" and the version, a blank that holds the mark
// (ModifiedMarkColumnFor), a blank, then the lead and each key that has an action with it, two
// blanks apart; blanks fill the rest. A word that does not fit whole is left out, with all after
// it, so that a longer version costs the last keys and never a part of one.
StatusText StatusLineText(std::string_view version, const PlaceWords& words);

// Draws the whole status line of the place, light cyan on blue over all 80 columns, with the
// modified mark when modified. Reads ViewOnly. Leaves the whole screen as the output window.
void DrawStatusLine(Place place, bool modified);

// Draws the status line that says the table was just written to the named file. No mark: the
// file holds the table.
void DrawSavedNotice(std::string_view file_name);

// Draws the modified mark, or the blank in its place, and nothing else.
void DrawModifiedMark(bool modified);

// The cell editor's status line names its mode, OVR or INS, as its first word, after the mark
// and a blank, so that the mode shows on a terminal whose cursor has a single shape too.
// DrawEditMode writes the word of the mode there and nothing else, and leaves the colours and the
// cursor as they were. Pre: the cell editor's status line is shown.
constexpr int kEditModeColumn = kModifiedMarkColumn + 2;
void DrawEditMode(bool insert_mode);

// What the status line shows. Written by the three procedures above; read by the grid editor,
// which draws the mark only when it changes and puts its keys back after the saved notice.
struct StatusLineRecord {
  bool mark_shown = false;
  bool saved_notice_shown = false;
};
extern StatusLineRecord StatusLine;
