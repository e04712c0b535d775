// Bracketed paste: the terminal is asked to mark what is pasted, ESC [ 200 ~ before it and
// ESC [ 201 ~ after it, so that a paste is read as text and never as keys
// (console/terminal/decoder.h). The sequences that turn the marks on and off are the entry's BE
// and BD. Where the entry lacks them, the standard ones (CSI ? 2004 h and l) go to the terminals
// known to take DECSCUSR without their entry listing it (urxvt, kitty, mlterm, ...): every one of
// them marks pastes too. The rest (the Linux console, GNU screen, vt100, an entry nobody knows)
// are not asked, and a paste there arrives as typed keys.
#pragma once

// Decides whether and how the terminal is asked. Call after PrepareCursor.
void PreparePasteMarking();

// The sequences, as capability strings for Expand and OutputCapability; null when the terminal
// is not asked.
const char* PasteMarkingOn();
const char* PasteMarkingOff();
