// The text console: an 80 x 25 screen of code page 437 cells in 16 foreground and 8 background
// colours, a cursor, an output window and the cursor shape word. Both console backends keep the
// screen here; the terminal backend sends it to the terminal at each key read.
//
// Coordinates are 1-based: columns 1-80, rows 1-25.
#pragma once

#include <cstdint>
#include <string_view>

constexpr int kScreenColumns = 80;
constexpr int kScreenRows = 25;

// The console colour numbers (PC order: bit 0 blue, bit 1 green, bit 2 red, bit 3 bright).
enum ConsoleColour : std::uint8_t {
  kBlack = 0,
  kBlue = 1,
  kGreen = 2,
  kCyan = 3,
  kRed = 4,
  kMagenta = 5,
  kBrown = 6,
  kLightGrey = 7,
  kDarkGrey = 8,
  kLightBlue = 9,
  kLightGreen = 10,
  kLightCyan = 11,
  kLightRed = 12,
  kLightMagenta = 13,
  kYellow = 14,
  kWhite = 15,
};

struct ScreenCell {
  unsigned char glyph = ' ';
  std::uint8_t foreground = kLightGrey;  // 0-15
  std::uint8_t background = kBlack;      // 0-7
};

// A text mode as the console reports it: the mode number and its row count (25, 43 or 50).
struct TextMode {
  std::uint16_t mode = 3;
  std::uint8_t rows = 25;
};

constexpr TextMode kColourText80x25{3, 25};

// The video mode tells the two kinds of display apart: mode 7 is monochrome text (a character
// cell of 14 scan lines, no colours), every other mode colour text (8 scan lines).
enum class DisplayKind : std::uint8_t { kColour, kMonochrome };
constexpr int kColourVideoMode = 3;
constexpr int kMonochromeVideoMode = 7;

DisplayKind DisplayOfVideoMode(int video_mode);
int VideoModeOfDisplay(DisplayKind display);

// The shape a text mode switch gives the cursor: lines 13-14 of the VGA's 16-line cell. It
// is none of the words of console/cursor_shape.h, so the terminal backend shows it as the
// terminal's own cursor.
constexpr std::uint16_t kConsoleStandardCursor = 0x0D0E;

struct ConsoleScreen {
  ScreenCell cells[kScreenRows][kScreenColumns];
  int cursor_column = 1;
  int cursor_row = 1;
  std::uint8_t foreground = kLightGrey;
  std::uint8_t background = kBlack;
  int window_top = 1;  // the output window: whole rows, top to bottom
  int window_bottom = kScreenRows;
  std::uint16_t cursor_shape = kConsoleStandardCursor;
  TextMode text_mode = kColourText80x25;
  int video_mode = kColourVideoMode;
  int bells = 0;  // how many times the bell has sounded
};

// Written only by console/screen.cpp (and reset by the backends at start-up); read by the
// backends to show it, by the help to put it back afterwards (RestoreScreen), by the status line
// to keep the colours and cursor of the editor it writes beside (EndNotice, DrawEditMode) and by
// tests to check it.
extern ConsoleScreen Screen;

// Output window, clearing and cursor.
void SetWindowRows(int top, int bottom);  // whole rows; out-of-range values are clamped
void ClearWindow();                       // blanks in the current colours; cursor to its top left
void GotoXY(int column, int row);         // relative to the screen, clamped into the window
int WhereX();
int WhereY();

// Colours stay set until changed.
void SetForeground(std::uint8_t colour);  // 0-15
void SetBackground(std::uint8_t colour);  // 0-7

// Writes at the cursor in the current colours and advances the cursor, wrapping at the window's
// right edge and scrolling the window at its bottom. Bytes 7, 8, 10 and 13 act as bell,
// backspace, line feed and carriage return; every other byte is drawn as its glyph.
void WriteChar(unsigned char c);
void WriteText(std::string_view text);

// Draws any byte as its code page 437 glyph, without acting on it, and advances the cursor as
// WriteChar does. Texts that come from files are drawn with it.
void WriteGlyph(unsigned char c);
void WriteGlyphs(std::string_view text);

void SoundBell();

// Cursor shape as a start/end scan-line word; bit 5 of the start byte hides the cursor.
std::uint16_t ReadConsoleCursorShape();
void SetConsoleCursorShape(std::uint16_t shape);

// Text and video modes. A switch of text mode clears the screen, makes the whole screen the
// window, homes the cursor and gives the cursor the mode's standard shape.
TextMode CurrentTextMode();
void SwitchTextMode(TextMode mode);
int CurrentVideoMode();

// Puts back a screen as it was copied from Screen earlier: every cell, the cursor's position and
// shape, the colours and the window, so that whatever was drawn over it since is gone. The bell
// count and the modes stay as they are.
void RestoreScreen(const ConsoleScreen& copy);

// Puts the screen into the state of a console just switched on (used by the backends at start).
void ResetScreen(TextMode mode, int video_mode);
