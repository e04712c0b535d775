// The cursor on the terminal: whether it shows, and its shape. The model's cursor shape word is
// shown as its look (console/cursor_shape.h): the overwrite look as an underline, the insert
// look as a block, the hidden look as no cursor and the standard look as the terminal's own
// cursor.
//
// The shapes go out as DECSCUSR: through the entry's Ss where it has one, and where it lacks one
// but the terminal is known to take it, by the entry's name or by what the emulator puts into the
// environment of its shells (KITTY_WINDOW_ID, VTE_VERSION, TERM_PROGRAM, ...). The Linux console
// gets its own cursor-size sequence. Elsewhere (vt100, screen, an entry nobody knows) no shape
// sequence is sent: the block is the entry's very visible cursor (cvvis) and the underline its
// normal one.
#pragma once

#include <csignal>

#include "console/cursor_shape.h"
#include "console/terminal/entry.h"

// Decides how this terminal's cursor takes a shape. Call after LoadTerminalEntry.
void PrepareCursor();

// Whether the cursor's shapes go out as DECSCUSR, by the entry's Ss or because the terminal is
// known to take it. Pre: PrepareCursor has run.
bool CursorTakesDecscusr();

// Appends to the output what makes the terminal's cursor take the look; nothing when it has it.
void SetCursorLook(CursorLook look);
// The terminal's cursor is no longer known (the terminal was just taken): the next
// SetCursorLook sends its visibility, and its style unless the terminal's own is in effect.
void ForgetCursorLook();

// Nonzero while a cursor style of ours is in effect and must be undone before the terminal is
// given back. Written by SetCursorLook and NoteCursorStyleReset; read by RestoreTerminalNow
// (console/terminal/restore.h) on every way out, also in a signal handler.
extern volatile std::sig_atomic_t CursorStyleChanged;
// The sequence that gives the cursor back the user's own style (empty when the terminal cannot
// change it), and noting that it has been sent. The user's style is the one the terminal named
// when it was asked, before the first style of ours (console/terminal/answers.h); where it has
// not named one, the steady block on urxvt, mlterm and xterm, which take DECSCUSR 0 as a
// blinking one, and DECSCUSR 0, the terminal's own default, everywhere else. Async-signal-safe.
const Bytes& CursorStyleReset();
void NoteCursorStyleReset();
