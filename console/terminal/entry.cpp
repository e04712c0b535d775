#include "console/terminal/entry.h"

#include <term.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

TerminalEntry Entry;

namespace {

// tputs hands its output to a function one byte at a time; this is where it lands.
Bytes* expanding = nullptr;

int TakeExpandedByte(int byte) {
  const char c = static_cast<char>(byte);
  AppendBytes(*expanding, &c, 1);
  return byte;
}

Bytes Padded(const char* text) {
  Bytes bytes;
  if (text == nullptr) return bytes;
  expanding = &bytes;
  tputs(text, 1, TakeExpandedByte);
  expanding = nullptr;
  return bytes;
}

const char* StringOrNull(const char* name) {
  const char* value = tigetstr(name);
  return value == nullptr || value == reinterpret_cast<const char*>(-1) || value[0] == '\0'
             ? nullptr
             : value;
}

bool Flag(const char* name) {
  return tigetflag(name) > 0;
}

int Number(const char* name) {
  const int value = tigetnum(name);
  return value > 0 ? value : 0;
}

bool NoColourRequested() {
  const char* no_colour = std::getenv("NO_COLOR");
  return no_colour != nullptr && no_colour[0] != '\0';
}

// acsc lists pairs: the line-drawing letter, then what the entry sends for it.
void ReadLineDrawingSet() {
  const char* pairs = StringOrNull("acsc");
  if (pairs == nullptr) return;
  for (std::size_t i = 0; pairs[i] != '\0' && pairs[i + 1] != '\0'; i += 2) {
    const unsigned char letter = static_cast<unsigned char>(pairs[i]);
    if (letter < 128) Entry.line_drawing[letter] = pairs[i + 1];
  }
}

// The colour capabilities in the order the entry prefers: setaf/setab number colours as ANSI
// does (red 1, blue 4), setf/setb as the console does (blue 1, red 4).
void ReadColours() {
  Entry.foreground = StringOrNull("setaf");
  Entry.background = StringOrNull("setab");
  if (Entry.foreground == nullptr || Entry.background == nullptr) {
    Entry.foreground = StringOrNull("setf");
    Entry.background = StringOrNull("setb");
    Entry.ansi_colours = false;
  }
  const int count = Number("colors");
  if (NoColourRequested() || Entry.foreground == nullptr || Entry.background == nullptr ||
      count < 8)
    Entry.colours = ColourKind::kNone;
  else
    Entry.colours = count >= 16 ? ColourKind::kSixteen : ColourKind::kEight;
}

void ReadMoves() {
  Entry.move_to = StringOrNull("cup");
  Entry.to_column = StringOrNull("hpa");
  Entry.to_row = StringOrNull("vpa");
  Entry.right = StringOrNull("cuf");
  Entry.left = StringOrNull("cub");
  Entry.down = StringOrNull("cud");
  Entry.up = StringOrNull("cuu");
  Entry.right_one = StringOrNull("cuf1");
  Entry.left_one = StringOrNull("cub1");
  Entry.down_one = StringOrNull("cud1");
  Entry.up_one = StringOrNull("cuu1");
  Entry.to_line_start = StringOrNull("cr");
  Entry.to_home = StringOrNull("home");
}

void ReadModes() {
  Entry.clear = StringOrNull("clear");
  Entry.clear_below = StringOrNull("ed");
  Entry.attributes_off = StringOrNull("sgr0");
  Entry.bold = StringOrNull("bold");
  Entry.reverse = StringOrNull("rev");
  Entry.line_drawing_on = StringOrNull("smacs");
  Entry.line_drawing_off = StringOrNull("rmacs");
  Entry.line_drawing_enable = StringOrNull("enacs");
  Entry.alternate_screen_on = StringOrNull("smcup");
  Entry.alternate_screen_off = StringOrNull("rmcup");
  Entry.keypad_on = StringOrNull("smkx");
  Entry.keypad_off = StringOrNull("rmkx");
  Entry.cursor_hidden = StringOrNull("civis");
  Entry.cursor_shown = StringOrNull("cnorm");
  Entry.cursor_very_visible = StringOrNull("cvvis");
  Entry.cursor_style = StringOrNull("Ss");
  Entry.bell_sound = StringOrNull("bel");
}

}  // namespace

bool AppendBytes(Bytes& to, const char* data, std::size_t length) {
  if (length > Bytes::kCapacity - to.length) return false;
  std::memcpy(to.data + to.length, data, length);
  to.length += length;
  return true;
}

bool AppendBytes(Bytes& to, const Bytes& more) {
  return AppendBytes(to, more.data, more.length);
}

bool LoadTerminalEntry() {
  Entry = TerminalEntry{};
  if (cur_term != nullptr) del_curterm(cur_term);  // an entry loaded before (the key tests)
  int status = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &status) != 0) return false;
  ReadMoves();
  if (Entry.move_to == nullptr) return false;
  ReadModes();
  ReadColours();
  ReadLineDrawingSet();
  Entry.auto_margins = Flag("am");
  Entry.wrap_pending = Flag("xenl");
  Entry.moves_keep_attributes = Flag("msgr");
  Entry.width = Number("cols");
  Entry.height = Number("lines");
  const char* term = std::getenv("TERM");
  Entry.linux_console = term != nullptr && std::strncmp(term, "linux", 5) == 0;
  return true;
}

const char* EntryString(const char* name) {
  return StringOrNull(name);
}

Bytes Expand(const char* capability) {
  return Padded(capability);
}

Bytes Expand(const char* capability, int first) {
  return capability == nullptr ? Bytes{} : Padded(tiparm(capability, first));
}

Bytes Expand(const char* capability, int first, int second) {
  return capability == nullptr ? Bytes{} : Padded(tiparm(capability, first, second));
}
