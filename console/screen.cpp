/*
 * Keeps the console as plain state in the global Screen, which the functions here read or change
 * without sending anything to a terminal. WriteChar acts on control bytes and hands the rest to
 * PutGlyph, which stores a cell and steps the cursor; LineFeed moves down or scrolls. Positions
 * are 1-based, so cell indexes subtract one. PutGlyph indexes the cells unchecked and relies on
 * the cursor being in range, which SetWindowRows and GotoXY ensure by clamping.
 */
#include "console/screen.h"

ConsoleScreen Screen;

namespace {

int Clamp(int value, int low, int high) {
  return value < low ? low : value > high ? high : value;
}

void ScrollWindowUp() {
  // As row is 1-based, cells[row] is already the row beneath it: for window 5 to 7, indexes 5 and
  // 6 move to 4 and 5, then 6 is blanked. Going downwards reads each row before it is overwritten.
  for (int row = Screen.window_top; row < Screen.window_bottom; ++row)
    for (int column = 0; column < kScreenColumns; ++column)
      Screen.cells[row - 1][column] = Screen.cells[row][column];
  for (int column = 0; column < kScreenColumns; ++column)
    Screen.cells[Screen.window_bottom - 1][column] =
        ScreenCell{' ', Screen.foreground, Screen.background};
}

void LineFeed() {
  if (Screen.cursor_row < Screen.window_bottom)
    ++Screen.cursor_row;
  else
    ScrollWindowUp();
}

void PutGlyph(unsigned char c) {
  Screen.cells[Screen.cursor_row - 1][Screen.cursor_column - 1] =
      ScreenCell{c, Screen.foreground, Screen.background};
  if (Screen.cursor_column < kScreenColumns) {
    ++Screen.cursor_column;
  } else {
    // The wrap comes at once, so a glyph in column 80 of the window's last row scrolls it
    // immediately.
    Screen.cursor_column = 1;
    LineFeed();
  }
}

}  // namespace

void SetWindowRows(int top, int bottom) {
  Screen.window_top = Clamp(top, 1, kScreenRows);
  // Clamping against the corrected top keeps at least one row: 10 and 4 give 10 to 10.
  Screen.window_bottom = Clamp(bottom, Screen.window_top, kScreenRows);
  Screen.cursor_column = 1;
  Screen.cursor_row = Screen.window_top;
}

void ClearWindow() {
  for (int row = Screen.window_top; row <= Screen.window_bottom; ++row)
    for (int column = 0; column < kScreenColumns; ++column)
      Screen.cells[row - 1][column] = ScreenCell{' ', Screen.foreground, Screen.background};
  Screen.cursor_column = 1;
  Screen.cursor_row = Screen.window_top;
}

void GotoXY(int column, int row) {
  Screen.cursor_column = Clamp(column, 1, kScreenColumns);
  Screen.cursor_row = Clamp(row, Screen.window_top, Screen.window_bottom);
}

int WhereX() {
  return Screen.cursor_column;
}
int WhereY() {
  return Screen.cursor_row;
}

void SetForeground(std::uint8_t colour) {
  Screen.foreground = colour & 15;
}
void SetBackground(std::uint8_t colour) {
  Screen.background = colour & 7;
}

void SoundBell() {
  ++Screen.bells;
}

void WriteChar(unsigned char c) {
  switch (c) {
    case 7: SoundBell(); break;
    case 8:
      // Moves without erasing, and stops at column 1.
      if (Screen.cursor_column > 1) --Screen.cursor_column;
      break;
    case 10: LineFeed(); break;
    case 13: Screen.cursor_column = 1; break;
    default: PutGlyph(c); break;
  }
}

void WriteText(std::string_view text) {
  for (char c : text) WriteChar(static_cast<unsigned char>(c));
}

void WriteGlyph(unsigned char c) {
  PutGlyph(c);
}

void WriteGlyphs(std::string_view text) {
  for (char c : text) PutGlyph(static_cast<unsigned char>(c));
}

std::uint16_t ReadConsoleCursorShape() {
  return Screen.cursor_shape;
}
void SetConsoleCursorShape(std::uint16_t shape) {
  Screen.cursor_shape = shape;
}

TextMode CurrentTextMode() {
  return Screen.text_mode;
}

void SwitchTextMode(TextMode mode) {
  Screen.text_mode = mode;
  Screen.foreground = kLightGrey;
  Screen.background = kBlack;
  // The colours and full window must be set before ClearWindow, which blanks only the window, in
  // the current colours.
  SetWindowRows(1, kScreenRows);
  ClearWindow();
  Screen.cursor_shape = kConsoleStandardCursor;
}

DisplayKind DisplayOfVideoMode(int video_mode) {
  return video_mode == kMonochromeVideoMode ? DisplayKind::kMonochrome : DisplayKind::kColour;
}

int VideoModeOfDisplay(DisplayKind display) {
  return display == DisplayKind::kMonochrome ? kMonochromeVideoMode : kColourVideoMode;
}

int CurrentVideoMode() {
  return Screen.video_mode;
}

void RestoreScreen(const ConsoleScreen& copy) {
  // Saved first because the assignment below overwrites the whole struct.
  const int bells = Screen.bells;
  const TextMode text_mode = Screen.text_mode;
  const int video_mode = Screen.video_mode;
  Screen = copy;
  Screen.bells = bells;
  Screen.text_mode = text_mode;
  Screen.video_mode = video_mode;
}

void ResetScreen(TextMode mode, int video_mode) {
  Screen = ConsoleScreen{};
  Screen.text_mode = mode;
  Screen.video_mode = video_mode;
}
