// The floor of start-up and of a key's update for a program that draws the terminal itself: the
// least it has to do to put the screen of bench_trivial_screen (one full 80 x 25 screen of
// box-drawing and shading glyphs in four colour pairs) on the terminal with terminfo alone, and to
// move the same 20-cell highlight on each key. It takes the character type of the locale (is it
// UTF-8?), loads the terminfo entry (setupterm), sets raw modes and writes the whole screen in
// one write; each key's update is the two changed runs of cells, in one write. It links only
// libtinfo and the C library.
//
// Right and Down move the highlight; q or Esc ends the program. The glyphs are sent in UTF-8,
// so it is meant for a UTF-8 locale on an entry with cup, setaf and setab (xterm-256color).
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <clocale>
#include <cstddef>
#include <cstring>

namespace {

constexpr int kRows = 25;
constexpr int kColumns = 80;
constexpr int kCellWidth = 20;
constexpr int kCellColumns = 3;
constexpr int kCellRows = 16;

// Foreground and background of each pair, in ANSI colour numbers.
struct Pair {
  int foreground;
  int background;
};
constexpr Pair kFrame = {6, 0};
constexpr Pair kCell = {7, 0};
constexpr Pair kHighlight = {7, 1};
constexpr Pair kStatus = {6, 4};

char output[16384];
std::size_t output_length = 0;
Pair pen = {-1, -1};

int Put(int byte) {
  if (output_length < sizeof output) output[output_length++] = static_cast<char>(byte);
  return byte;
}

void PutCapability(const char* capability) {
  if (capability != nullptr && capability != reinterpret_cast<const char*>(-1))
    tputs(capability, 1, Put);
}

void PutText(const char* text) {
  for (; *text != '\0'; ++text) Put(static_cast<unsigned char>(*text));
}

void MoveTo(int row, int column) {
  PutCapability(tiparm(tigetstr("cup"), row, column));
}

void SetPen(Pair wanted) {
  if (wanted.foreground != pen.foreground)
    PutCapability(tiparm(tigetstr("setaf"), wanted.foreground));
  if (wanted.background != pen.background)
    PutCapability(tiparm(tigetstr("setab"), wanted.background));
  pen = wanted;
}

void Flush() {
  for (std::size_t done = 0; done < output_length;) {
    const ssize_t written = write(STDOUT_FILENO, output + done, output_length - done);
    if (written <= 0) break;
    done += static_cast<std::size_t>(written);
  }
  output_length = 0;
}

bool InCell(int row, int column) {
  return row >= 7 && row < 7 + kCellRows && column >= 10 && column < 72 &&
         (column - 10) % (kCellWidth + 1) != kCellWidth;
}

// The glyph in UTF-8 and the pair of each cell of the screen.
const char* GlyphAt(int row, int column, Pair& pair) {
  pair = kFrame;
  if (row == 0 || row == 3 || row == 4 || row == 6 || row == 23) return "\u2550";
  if (row == kRows - 1) {
    pair = kStatus;
    return " ";
  }
  if (column == 0 || column == kColumns - 1 || column == 9 || column == 30 || column == 51 ||
      column == 72)
    return "\u2551";
  if (InCell(row, column)) {
    pair = kCell;
    return "\u2591";
  }
  return "\u00B7";
}

void DrawCell(int cell_column, int cell_row, Pair pair) {
  MoveTo(cell_row + 7, 10 + cell_column * (kCellWidth + 1));
  SetPen(pair);
  for (int i = 0; i < kCellWidth; ++i) PutText("\u2591");
}

// Row by row, each from its first column, so that no row depends on the entry's margins.
void DrawScreen() {
  PutCapability(tigetstr("smcup"));
  PutCapability(tigetstr("civis"));
  PutCapability(tigetstr("clear"));
  for (int row = 0; row < kRows; ++row) {
    MoveTo(row, 0);
    for (int column = 0; column < kColumns; ++column) {
      Pair pair;
      const char* glyph = GlyphAt(row, column, pair);
      SetPen(pair);
      PutText(glyph);
    }
  }
}

// Right and Down as the entry's keypad sends them, or as CSI forms; 0 for any other key.
char ArrowOf(const char* read, std::size_t length) {
  const char* right = tigetstr("kcuf1");
  const char* down = tigetstr("kcud1");
  const auto is = [&](const char* key) {
    return key != nullptr && key != reinterpret_cast<const char*>(-1) &&
           std::strlen(key) == length && std::memcmp(key, read, length) == 0;
  };
  if (is(right) || (length == 3 && std::memcmp(read, "\x1b[C", 3) == 0)) return 'R';
  if (is(down) || (length == 3 && std::memcmp(read, "\x1b[B", 3) == 0)) return 'D';
  return 0;
}

}  // namespace

int main() {
  std::setlocale(LC_CTYPE, "");
  int status = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &status) != 0) return 1;
  termios start_modes{};
  const bool modes_known = tcgetattr(STDIN_FILENO, &start_modes) == 0;
  termios raw = start_modes;
  cfmakeraw(&raw);
  if (modes_known) tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  PutCapability(tigetstr("smkx"));
  DrawScreen();
  int column = 0;
  int row = 0;
  for (;;) {
    DrawCell(column, row, kHighlight);
    Flush();
    char key[16];
    const ssize_t length = read(STDIN_FILENO, key, sizeof key);
    if (length <= 0 || key[0] == 'q' || (length == 1 && key[0] == '\x1b')) break;
    const char arrow = ArrowOf(key, static_cast<std::size_t>(length));
    if (arrow == 0) continue;
    DrawCell(column, row, kCell);
    if (arrow == 'R') column = (column + 1) % kCellColumns;
    if (arrow == 'D') row = (row + 1) % kCellRows;
  }
  PutCapability(tigetstr("sgr0"));
  PutCapability(tigetstr("cnorm"));
  PutCapability(tigetstr("rmkx"));
  PutCapability(tigetstr("rmcup"));
  Flush();
  if (modes_known) tcsetattr(STDIN_FILENO, TCSANOW, &start_modes);
  return 0;
}
