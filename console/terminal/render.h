// The drawing of the screen model on the terminal. An update sends only the cells whose look
// differs from what the terminal shows (the shadow copy, console/terminal/shadow.h), in reading
// order, each reached by the shortest move the capabilities offer (console/terminal/moves.h) or
// by writing the unchanged cells in between again when that is shorter, and written with only
// the attribute changes it needs (console/terminal/pen.h). A run of cells of one look along a row
// goes out cell by cell, as its glyph and a repeat, or as an erase (console/terminal/runs.h),
// whichever is shortest. Then come the bell and the cursor, all collected in the output
// (console/terminal/output.h), which the terminal's owner writes in one go when it decides the
// screen goes out.
#pragma once

// The terminal's contents, attributes and cursor are not known (it was just taken, resized or
// given back): the next update clears it and draws every cell.
void RepaintAtNextUpdate();

// Whether the model has changed since the last update (a cell, the cursor or the bell), or the
// terminal's contents are not known.
bool ScreenUpdatePending();

// Collects the changes of the model since the last update, the bell if the model rang it, and
// the cursor in the output; nothing when the terminal shows them all. The caller writes them
// out. Pre: the terminal fits the screen.
void DrawScreenUpdate();

// Sends at once the bell the model rang since the last update, if any: the last key before
// the end (F10 in view mode) is heard too, though no update follows it.
void RingPendingBell();

// Clears the terminal and shows only the notice that the window is too small, with its size, and
// what the keys do meanwhile (nothing, but Ctrl+C), as every place of the editor has on its
// status line.
void ShowSizeNotice();

// Rings the terminal's bell at once, apart from the model's: a key dropped while the notice shows.
void RingBellNow();
