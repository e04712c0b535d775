// Moving an entry up or down the table (Ctrl+Up and Ctrl+Down in the grid): it changes places
// with its neighbour, all three fields and every byte after a field's end, as one change that
// one undo takes back (edit/history.h).
#pragma once

// Moves the entry of the row (1-16) one row up (step -1) or down (step 1) and draws both rows
// plain, white on black, leaving those colours set. column is the highlight's, which undo puts
// back. Returns the row the entry is in now; at the first row going up or the last going down
// nothing moves and the row stays. Two equal entries change places without a change to undo.
int MoveEntry(int row, int step, int column);
