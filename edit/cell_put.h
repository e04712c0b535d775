// Putting a whole text into a grid cell at once, as a paste or a cut does: one change of the
// table, which one undo takes back.
#pragma once

#include <string_view>

// Replaces the text of the cell (column 1-3, row 1-16) with text, as if it had been typed into
// the cell and kept: a Track String or Reply String takes the text's first bytes up to its width;
// an MH cell takes the text's digits, the first two, and stores their number. Bytes go in as they
// are given: the caller chooses which may come (a terminal paste brings printable characters
// only, a copied cell its own bytes). The change is recorded for undo when it changed the field.
// The cell is drawn plain, white on black, as a commit leaves it; those colours are left set.
void PutTextInCell(int column, int row, std::string_view text);
