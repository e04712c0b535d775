// The reference for start-up and key-to-update times: the least an ncursesw program has to do
// to put one full 80 x 25 screen of box-drawing and shading glyphs in several colours on the
// terminal, and to move a 20-cell highlight over a grid on each key.
//
// Right and Down move the highlight; q or Esc ends the program.
#include <curses.h>

#include <clocale>
#include <cwchar>

namespace {

constexpr int kRows = 25;
constexpr int kColumns = 80;
constexpr int kCellWidth = 20;
constexpr int kCellColumns = 3;
constexpr int kCellRows = 16;

enum Pair : short { kFrame = 1, kCell = 2, kHighlight = 3, kStatus = 4 };

void Put(int row, int column, wchar_t glyph, short pair) {
  wchar_t text[2] = {glyph, L'\0'};
  cchar_t cell;
  setcchar(&cell, text, A_NORMAL, pair, nullptr);
  mvadd_wch(row, column, &cell);  // ERR at the bottom right corner, but the cell is drawn
}

int CellColumn(int column) {
  return 10 + column * (kCellWidth + 1);
}

void DrawCell(int column, int row, short pair) {
  for (int i = 0; i < kCellWidth; ++i) Put(row + 7, CellColumn(column) + i, L'\u2591', pair);
}

void DrawScreen() {
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      wchar_t glyph = L'\u00B7';
      short pair = kFrame;
      if (row == 0 || row == 3 || row == 4 || row == 6 || row == 23) {
        glyph = L'\u2550';
      } else if (row == kRows - 1) {
        glyph = L' ';
        pair = kStatus;
      } else if (column == 0 || column == kColumns - 1 || column == 9 || column == 30 ||
                 column == 51 || column == 72) {
        glyph = L'\u2551';
      } else if (row >= 7 && row < 7 + kCellRows && column >= 10 && column < 72 &&
                 (column - 10) % (kCellWidth + 1) != kCellWidth) {
        glyph = L'\u2591';
        pair = kCell;
      }
      Put(row, column, glyph, pair);
    }
  }
}

}  // namespace

int main() {
  std::setlocale(LC_ALL, "");
  initscr();
  raw();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  set_escdelay(25);
  curs_set(0);
  start_color();
  init_pair(kFrame, COLOR_CYAN, COLOR_BLACK);
  init_pair(kCell, COLOR_WHITE, COLOR_BLACK);
  init_pair(kHighlight, COLOR_WHITE, COLOR_RED);
  init_pair(kStatus, COLOR_CYAN, COLOR_BLUE);
  DrawScreen();
  int column = 0;
  int row = 0;
  for (;;) {
    DrawCell(column, row, kHighlight);
    wint_t key = 0;
    const int kind = get_wch(&key);  // refreshes the screen first
    DrawCell(column, row, kCell);
    if (kind == ERR || (kind == OK && (key == L'q' || key == 27))) break;
    if (kind == KEY_CODE_YES && key == KEY_RIGHT) column = (column + 1) % kCellColumns;
    if (kind == KEY_CODE_YES && key == KEY_DOWN) row = (row + 1) % kCellRows;
  }
  endwin();
  return 0;
}
