#include "console/terminal/entry.h"

#include <langinfo.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

TerminalCapabilities Capabilities;

namespace {

// A delay "$<n>" in a capability: n milliseconds, with at most one decimal, then "*" (per line
// affected, here one) and "/" (mandatory) in either order. Parses it at text; false when what
// follows "$" is not a delay, which then goes out as it is.
struct Delay {
  long tenths = 0;  // of a millisecond
  bool mandatory = false;
  std::size_t length = 0;  // of the whole "$<...>"
};

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

bool ParseDelay(const char* text, Delay& delay) {
  if (text[0] != '$' || text[1] != '<') return false;
  std::size_t i = 2;
  long tenths = 0;
  bool digits = false;
  for (; IsDigit(text[i]); ++i, digits = true) tenths = tenths * 10 + (text[i] - '0');
  tenths *= 10;
  if (text[i] == '.') {
    ++i;
    if (IsDigit(text[i])) tenths += text[i++] - '0';
    while (IsDigit(text[i])) ++i;
  }
  for (; text[i] == '*' || text[i] == '/'; ++i)
    if (text[i] == '/') delay.mandatory = true;
  if (!digits || text[i] != '>') return false;
  delay.tenths = tenths;
  delay.length = i + 1;
  return true;
}

// A delay is kept as the screen library keeps it: when it is mandatory, or when the terminal has
// no XON/XOFF flow control and the line runs at the entry's pb or faster (pb is the slowest
// speed that needs padding). Everywhere else (vt100 has xon) it is dropped. tputs on its own,
// without a screen, pads every delay.
bool KeepsDelay(const Delay& delay) {
  if (delay.mandatory) return true;
  return !Capabilities.xon && Capabilities.padding_speed > 0 &&
         Capabilities.line_speed >= Capabilities.padding_speed;
}

// The pad characters that fill the delay at the line's speed: a character takes nine bits
// (seven data bits, parity, stop) on the line. What does not fit the bytes is left out.
void AppendPadding(const Delay& delay, Bytes& bytes) {
  const long count = delay.tenths * Capabilities.line_speed / 90000;
  for (long i = 0; i < count && bytes.length < bytes.kCapacity; ++i)
    AppendChar(bytes, static_cast<unsigned char>(Capabilities.padding_byte));
}

Bytes Padded(const char* text) {
  Bytes bytes;
  if (text == nullptr) return bytes;
  for (std::size_t i = 0; text[i] != '\0';) {
    Delay delay;
    if (ParseDelay(text + i, delay)) {
      if (KeepsDelay(delay)) AppendPadding(delay, bytes);
      i += delay.length;
    } else {
      AppendChar(bytes, static_cast<unsigned char>(text[i]));
      ++i;
    }
  }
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

// The output speed of the line in bits per second; 0 when it is not known.
int LineSpeed() {
  termios modes{};
  if (tcgetattr(STDOUT_FILENO, &modes) != 0) return 0;
  struct Speed {
    speed_t code;
    int bits_per_second;
  };
  static constexpr Speed kSpeeds[] = {
      {B50, 50},       {B75, 75},         {B110, 110},       {B134, 134},       {B150, 150},
      {B200, 200},     {B300, 300},       {B600, 600},       {B1200, 1200},     {B1800, 1800},
      {B2400, 2400},   {B4800, 4800},     {B9600, 9600},     {B19200, 19200},   {B38400, 38400},
      {B57600, 57600}, {B115200, 115200}, {B230400, 230400}, {B460800, 460800}, {B921600, 921600},
  };
  const speed_t code = cfgetospeed(&modes);
  for (const Speed& speed : kSpeeds)
    if (speed.code == code) return speed.bits_per_second;
  return code > B921600 ? 921600 : 0;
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
    if (letter < 128) Capabilities.line_drawing[letter] = pairs[i + 1];
  }
}

// The colour capabilities in the order the entry prefers: setaf/setab number colours as ANSI
// does (red 1, blue 4), setf/setb as the console does (blue 1, red 4).
void ReadColours() {
  Capabilities.foreground = StringOrNull("setaf");
  Capabilities.background = StringOrNull("setab");
  if (Capabilities.foreground == nullptr || Capabilities.background == nullptr) {
    Capabilities.foreground = StringOrNull("setf");
    Capabilities.background = StringOrNull("setb");
    Capabilities.ansi_colours = false;
  }
  const int count = Number("colors");
  if (NoColourRequested() || Capabilities.foreground == nullptr ||
      Capabilities.background == nullptr || count < 8)
    Capabilities.colours = ColourKind::kNone;
  else
    Capabilities.colours = count >= 16 ? ColourKind::kSixteen : ColourKind::kEight;
}

void ReadMoves() {
  Capabilities.move_to = StringOrNull("cup");
  Capabilities.to_column = StringOrNull("hpa");
  Capabilities.to_row = StringOrNull("vpa");
  Capabilities.right = StringOrNull("cuf");
  Capabilities.left = StringOrNull("cub");
  Capabilities.down = StringOrNull("cud");
  Capabilities.up = StringOrNull("cuu");
  Capabilities.right_one = StringOrNull("cuf1");
  Capabilities.left_one = StringOrNull("cub1");
  Capabilities.down_one = StringOrNull("cud1");
  Capabilities.up_one = StringOrNull("cuu1");
  Capabilities.to_line_start = StringOrNull("cr");
  Capabilities.to_home = StringOrNull("home");
}

void ReadModes() {
  Capabilities.clear = StringOrNull("clear");
  Capabilities.clear_below = StringOrNull("ed");
  Capabilities.attributes_off = StringOrNull("sgr0");
  Capabilities.bold = StringOrNull("bold");
  Capabilities.reverse = StringOrNull("rev");
  Capabilities.line_drawing_on = StringOrNull("smacs");
  Capabilities.line_drawing_off = StringOrNull("rmacs");
  Capabilities.line_drawing_enable = StringOrNull("enacs");
  Capabilities.alternate_screen_on = StringOrNull("smcup");
  Capabilities.alternate_screen_off = StringOrNull("rmcup");
  Capabilities.keypad_on = StringOrNull("smkx");
  Capabilities.keypad_off = StringOrNull("rmkx");
  Capabilities.cursor_hidden = StringOrNull("civis");
  Capabilities.cursor_shown = StringOrNull("cnorm");
  Capabilities.cursor_very_visible = StringOrNull("cvvis");
  Capabilities.cursor_style = StringOrNull("Ss");
  Capabilities.bell_sound = StringOrNull("bel");
  Capabilities.repeat = StringOrNull("rep");
  Capabilities.erase_characters = StringOrNull("ech");
  Capabilities.paste_marking_on = StringOrNull("BE");
  Capabilities.paste_marking_off = StringOrNull("BD");
  Capabilities.identification_request = StringOrNull("u9");
}

}  // namespace

bool LoadTerminalEntry() {
  Capabilities = TerminalCapabilities{};
  if (cur_term != nullptr) del_curterm(cur_term);  // loaded before (the tests load several)
  int status = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &status) != 0) return false;
  ReadMoves();
  if (Capabilities.move_to == nullptr) return false;
  ReadModes();
  ReadColours();
  ReadLineDrawingSet();
  Capabilities.auto_margins = Flag("am");
  Capabilities.wrap_pending = Flag("xenl");
  Capabilities.moves_keep_attributes = Flag("msgr");
  Capabilities.back_colour_erase = Flag("bce");
  Capabilities.xon = Flag("xon");
  Capabilities.padding_speed = Number("pb");
  Capabilities.line_speed = LineSpeed();
  const char* pad = StringOrNull("pad");
  Capabilities.padding_byte = pad != nullptr ? pad[0] : '\0';
  Capabilities.width = Number("cols");
  Capabilities.height = Number("lines");
  const char* term = std::getenv("TERM");
  Capabilities.linux_console = term != nullptr && std::strncmp(term, "linux", 5) == 0;
  Capabilities.utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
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
