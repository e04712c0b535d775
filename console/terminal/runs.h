// Runs of one look along a row, sent shorter than cell by cell: the glyph once and a repeat of it
// (rep, "CSI n b") where the entry has one, and blanks as an erase (ech) where the erased cells
// take the current background. On a grid move most of the bytes are the shade that fills a
// cell's empty part, three bytes a glyph in UTF-8, so a cell's shade costs a few bytes instead of
// up to 120.
//
// Repeats are off when QUORVAX_NO_REPEAT is set (for a terminal that claims an entry with rep and
// lacks it) and in urxvt (COLORTERM=rxvt...), which draws the character once; inside tmux ($TMUX)
// only one-byte glyphs are repeated, as tmux repeats nothing else.
#pragma once

#include "console/terminal/entry.h"
#include "console/terminal/pen.h"

// Decides which runs this terminal takes. Call after LoadTerminalEntry.
void PrepareRuns();

// What follows the look's glyph, written once, so that it shows count times in all; empty when
// the terminal cannot repeat that glyph or count is below 2.
const Bytes& RepeatAfterGlyph(const Look& look, int count);

// What blanks count cells in the look from the cursor on and leaves the cursor where it is;
// empty when the look is not a blank an erase shows (a glyph, reverse video, a background the
// terminal's erase would not take).
const Bytes& EraseRun(const Look& look, int count);
