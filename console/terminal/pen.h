// How a cell of the screen model looks on this terminal, and how the terminal's attributes get
// from one look to the next. A look is the glyph's bytes (UTF-8, or in a locale without UTF-8
// the entry's line-drawing set and ASCII stand-ins) with the colours and attributes that show
// the cell's colours on this kind of terminal: 16 colours as they are; 8 colours with the bright
// foregrounds as bold; no colours with coloured backgrounds in reverse video and bright
// foregrounds in bold.
#pragma once

#include <cstdint>

#include "console/screen.h"
#include "console/terminal/entry.h"

struct Look {
  char text[3] = {' ', 0, 0};
  std::uint8_t length = 1;
  // From the entry's alternate character set. Only the characters its acsc names may go out
  // while that set is on: terminals draw others there as they please (arrows and blocks for
  // capitals, boxes for digits and even the blank), so every other glyph needs the normal set.
  bool line_drawing = false;
  std::int8_t foreground = -1;  // the number the entry's colour capability takes; -1: none
  std::int8_t background = -1;
  bool bold = false;
  bool reverse = false;
};

// The attributes the terminal writes with now (a Look whose text is not used). Nothing is
// known at start and after a sequence this unit did not send.
struct Pen {
  bool known = false;
  bool line_drawing_known = false;
  Look look;
};

// Expands the attribute capabilities once. Call after LoadTerminalEntry.
void PreparePen();

Look LookOf(const ScreenCell& cell);
bool SameLook(const Look& a, const Look& b);
bool SameAttributes(const Look& a, const Look& b);

// Appends the shortest sequence the entry offers that makes the pen write in the look's
// attributes, and records them in the pen. Attributes that must go off cost a sgr0 and
// setting the others again; sequences of the form "CSI parameters m" are joined into one.
void AppendPenChange(Pen& pen, const Look& want, Bytes& out);
// How many bytes that change takes; the pen stays as it is.
std::size_t PenChangeLength(Pen pen, const Look& want);
// sgr0 as bytes, and the pen it leaves.
const Bytes& AttributesOffSequence();
void NotePenAfterAttributesOff(Pen& pen);
