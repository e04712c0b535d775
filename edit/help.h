// The help: F1, or Ctrl+G where the terminal keeps F1 for itself, in the grid, the cell editor
// and the prompts. It shows over the table the keys of the place it was opened in (the table of
// screen/status_line.h), what the marks of the status line mean and where the text form and the
// manual are, on pages where they fill more than the table: Page Down and Page Up turn them, and
// any other key closes it and does nothing else.
#pragma once

#include "screen/status_line.h"

// Shows the help of the place, turning its pages on Page Down and Page Up, until another key is
// read (both codes of an extended key; Page Down on the last page and Page Up on the first count
// as other keys), then puts the whole screen back as it was: every cell, the colours, the
// cursor's position and its shape. Nothing else changes, so an edit in progress goes on where it
// was. Reads ViewOnly.
void ShowHelp(Place place);
