// Code page 437 glyphs on a terminal: the Unicode character of every byte, the way back from a
// typed character to a byte, and stand-ins for terminals that cannot show Unicode.
#pragma once

// The Unicode character that shows the byte's glyph. Byte 0 shows as a blank; bytes 1-31 and 127
// are the graphic glyphs of the console (smileys, card suits, arrows), not control characters.
char32_t Cp437ToUnicode(unsigned char byte);

// The byte from 128 to 255 whose glyph is the character, or 0 when no such byte exists. Bytes
// below 128 are never returned: a typed smiley must not turn into Ctrl+A.
unsigned char Cp437HighByteFor(char32_t character);

// For a locale without UTF-8: the letter of the terminal's line-drawing set (the index of
// ncurses' acs_map) that stands for the byte, or 0 when the byte has none.
char Cp437LineDrawingLetter(unsigned char byte);
// For a locale without UTF-8: a printable ASCII character that keeps the byte readable.
char Cp437AsciiStandIn(unsigned char byte);

// The byte of the letter in upper case, for comparing texts without regard to case: ASCII's
// letters and code page 437's accented ones that have both cases (é and É, ä and Ä, ...); every
// other byte stays itself.
unsigned char Cp437UpperCase(unsigned char byte);
