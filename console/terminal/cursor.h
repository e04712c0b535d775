// The cursor on the terminal: whether it shows, and its shape. The model's cursor shape word is
// shown as a look: the editor's overwrite shapes as an underline, its insert shapes as a block,
// a word with the invisible bit as no cursor, every other word (the console's standard cursor
// included) as the terminal's own cursor. Shapes go out through the entry's Ss (DECSCUSR); the
// Linux console, whose entry has none, gets its own cursor-size sequence; elsewhere the block is
// the entry's very visible cursor (cvvis) and the underline its normal one.
#pragma once

#include <csignal>
#include <cstdint>

#include "console/terminal/entry.h"

enum class CursorLook { kHidden, kNormal, kUnderline, kBlock };

CursorLook LookOfShape(std::uint16_t shape);

// Appends to the output what makes the terminal's cursor take the look; nothing when it has it.
void SetCursorLook(CursorLook look);
// The terminal's cursor is no longer known (the terminal was just taken): the next
// SetCursorLook sends its visibility, and its style unless the terminal's own is in effect.
void ForgetCursorLook();

// Nonzero while a cursor style of ours is in effect and must be undone before the terminal is
// given back. Written by SetCursorLook and NoteCursorStyleReset; read by the signal exits.
extern volatile std::sig_atomic_t CursorStyleChanged;
// The sequence that gives the cursor the terminal's default style (empty when the entry cannot
// change it), and noting that it has been sent.
Bytes CursorStyleReset();
void NoteCursorStyleReset();
