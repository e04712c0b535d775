// The system clipboard, through the terminal: a text goes out as OSC 52 (ESC ] 52 ; c ; the text
// in base64, BEL), which the terminal takes or ignores as its settings say. It also defines
// OfferToClipboard of console/backend.h, which queues the sequence in the output: it goes out in
// the next write, with the screen update that follows the copy (or with the request for the
// terminal's identification that the pacing sends ahead of an update, console/terminal/life.cpp).
#pragma once

#include <cstddef>
#include <string_view>

// Room for the sequence of a text of 255 glyphs, each of at most 3 bytes in UTF-8.
constexpr std::size_t kClipboardSequenceSize = 1040;

// Writes the sequence that sets the clipboard to the glyphs into out (kClipboardSequenceSize
// bytes) and returns its length. The glyphs go in as their Unicode characters in UTF-8 with utf8,
// else as the ASCII stand-ins that show them in a locale without UTF-8; a text longer than 255
// glyphs keeps its first 255.
std::size_t FormClipboardSequence(std::string_view glyphs, bool utf8, char* out);
