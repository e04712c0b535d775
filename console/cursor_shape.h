// The cursor's shape, as the console keeps it and as the editor names it. The console keeps a
// 16-bit word: the start scan line in the high byte and the end scan line in the low byte,
// counted from 0 at the top of the character cell, with bit 5 of the start byte hiding the
// cursor. The editor shows four looks. This one table gives the word of each look on each kind of
// display: screen/cursor.cpp takes the words from it, and the terminal backend reads a word back
// as its look, so the two cannot drift apart.
#pragma once

#include <cstdint>

#include "console/screen.h"

enum class CursorLook : std::uint8_t {
  kHidden,     // no cursor
  kStandard,   // the console's own cursor for the text mode: any word the table does not name
  kOverwrite,  // a thin bar at the bottom of the cell
  kInsert,     // a taller block
};

constexpr std::uint16_t kHiddenCursorBit = 0x2000;

struct CursorShapeWords {
  CursorLook look;
  std::uint16_t colour;      // a character cell of 8 scan lines, 0-7
  std::uint16_t monochrome;  // a character cell of 14 scan lines, 0-13
};

inline constexpr CursorShapeWords kCursorShapeTable[] = {
    {CursorLook::kHidden, kHiddenCursorBit, kHiddenCursorBit},
    {CursorLook::kOverwrite, 0x0607, 0x0B0C},  // lines 6-7; lines 11-12
    {CursorLook::kInsert, 0x0004, 0x090C},     // lines 0-4, the upper five; lines 9-12
};

// The word of the look on that kind of display. Pre: the look is not kStandard, whose word only
// the console knows.
std::uint16_t CursorShapeWord(CursorLook look, DisplayKind display);

// The look a word shows: kHidden for every word with the hidden bit, the table's look for its
// words, kStandard for every other word.
CursorLook LookOfCursorShape(std::uint16_t shape);
