// The terminal's terminfo entry: the only unit that talks to ncurses' terminfo library (libtinfo).
// It loads the entry that TERM names, keeps the capabilities the other terminal units use (with
// whether the terminal takes UTF-8, as the locale says), and expands them into plain bytes:
// parameters through tiparm, and the padding only where the terminal needs it. Every sequence the
// terminal backend sends comes from here, apart from the few fallbacks named where they are used.
#pragma once

#include "console/text.h"

// A short run of bytes: an expanded capability, or a sequence being put together. The parts of
// a sequence go in with AppendWhole: a part cut short would do something else.
using Bytes = Text<128>;

enum class ColourKind {
  kNone,     // no colours (or NO_COLOR): attributes only
  kEight,    // 8 foregrounds: the bright ones as bold
  kSixteen,  // 16 foregrounds or more
};

// What the terminal can do, as its entry says (and, for colours and the Linux console, the
// environment): the capabilities the other terminal units use, by what they do.
struct TerminalCapabilities {
  // Capability strings; null when the entry lacks one. Parameterised ones go through Expand.
  const char* move_to = nullptr;         // cup
  const char* to_column = nullptr;       // hpa
  const char* to_row = nullptr;          // vpa
  const char* right = nullptr;           // cuf
  const char* left = nullptr;            // cub
  const char* down = nullptr;            // cud
  const char* up = nullptr;              // cuu
  const char* right_one = nullptr;       // cuf1
  const char* left_one = nullptr;        // cub1
  const char* down_one = nullptr;        // cud1
  const char* up_one = nullptr;          // cuu1
  const char* to_line_start = nullptr;   // cr
  const char* to_home = nullptr;         // home
  const char* clear = nullptr;           // clear: the whole screen, cursor home
  const char* clear_below = nullptr;     // ed
  const char* attributes_off = nullptr;  // sgr0
  const char* bold = nullptr;
  const char* reverse = nullptr;               // rev
  const char* foreground = nullptr;            // setaf, or setf when ansi_colours is false
  const char* background = nullptr;            // setab, or setb
  const char* line_drawing_on = nullptr;       // smacs
  const char* line_drawing_off = nullptr;      // rmacs
  const char* line_drawing_enable = nullptr;   // enacs
  const char* alternate_screen_on = nullptr;   // smcup
  const char* alternate_screen_off = nullptr;  // rmcup
  const char* keypad_on = nullptr;             // smkx
  const char* keypad_off = nullptr;            // rmkx
  const char* cursor_hidden = nullptr;         // civis
  const char* cursor_shown = nullptr;          // cnorm
  const char* cursor_very_visible = nullptr;   // cvvis
  const char* cursor_style = nullptr;          // Ss (DECSCUSR), an extended capability
  const char* bell_sound = nullptr;            // bel
  const char* repeat = nullptr;                // rep: a character, then repeated
  const char* erase_characters = nullptr;      // ech: blanks from the cursor on, which stays
  const char* paste_marking_on = nullptr;      // BE (bracketed paste), an extended capability
  const char* paste_marking_off = nullptr;     // BD
  // u9: the request for the terminal's identification (Primary Device Attributes, "ESC [ c" in
  // the VT100 family), which a terminal answers in turn with what was sent before it.
  const char* identification_request = nullptr;

  bool auto_margins = false;           // am: writing the last column wraps
  bool wrap_pending = false;           // xenl: ... only when the next glyph comes
  bool moves_keep_attributes = false;  // msgr: the cursor may move with attributes set
  bool back_colour_erase = false;      // bce: erased cells take the current background
  ColourKind colours = ColourKind::kNone;
  bool ansi_colours = true;  // colours are numbered red = 1 (setaf); false: blue = 1 (setf)
  // acsc: for each line-drawing letter, the byte the entry sends for it in its alternate set, or
  // 0 when it has none.
  char line_drawing[128] = {};
  bool xon = false;            // xon: the terminal uses XON/XOFF flow control, so needs no padding
  int padding_speed = 0;       // pb: the slowest line speed that needs padding, or 0
  int line_speed = 0;          // the line's output speed in bits per second, or 0
  char padding_byte = '\0';    // pad, or NUL
  bool linux_console = false;  // TERM names the Linux console
  // The locale's character type is UTF-8: glyphs go out and characters come in as UTF-8; else
  // glyphs go out in the entry's line-drawing set and ASCII, and characters come in the
  // locale's single-byte set.
  bool utf8 = true;
  int width = 0;   // cols#, or 0
  int height = 0;  // lines#, or 0
};

// Written once by LoadTerminalEntry; read by the other terminal units.
extern TerminalCapabilities Capabilities;

// Loads the entry TERM names for the terminal on standard output. False when there is none or
// it cannot place the cursor (a printing or dumb terminal). NO_COLOR turns colours off. Pre: the
// locale's character type is set (setlocale), which says whether the terminal takes UTF-8.
bool LoadTerminalEntry();

// The string capability of that name, or null (used for the key strings).
const char* EntryString(const char* name);

// The capability with its parameters filled in, as bytes: its delays as pad characters where
// the terminal needs them (a mandatory delay, or no xon on a line at pb or faster), dropped
// everywhere else. Empty when the capability is null.
Bytes Expand(const char* capability);
Bytes Expand(const char* capability, int first);
Bytes Expand(const char* capability, int first, int second);
