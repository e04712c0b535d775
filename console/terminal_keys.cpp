#include "console/terminal_keys.h"

#include <curses.h>

#include "console/cp437.h"
#include "console/keys.h"

namespace {

struct CursesKeyRow {
  int curses_key;
  KeyMeaning meaning;
  int code;
};

// ncurses' key codes and what the program receives for them. Keys that are not listed arrive as
// an extended key with kScanUnknown, which does nothing anywhere.
constexpr CursesKeyRow kCursesKeys[] = {
    {KEY_UP, KeyMeaning::kExtended, kScanUp},
    {KEY_DOWN, KeyMeaning::kExtended, kScanDown},
    {KEY_LEFT, KeyMeaning::kExtended, kScanLeft},
    {KEY_RIGHT, KeyMeaning::kExtended, kScanRight},
    {KEY_HOME, KeyMeaning::kExtended, kScanHome},
    {KEY_END, KeyMeaning::kExtended, kScanEnd},
    {KEY_PPAGE, KeyMeaning::kExtended, kScanPageUp},
    {KEY_NPAGE, KeyMeaning::kExtended, kScanPageDown},
    {KEY_IC, KeyMeaning::kExtended, kScanIns},
    {KEY_DC, KeyMeaning::kExtended, kScanDel},
    // The keypad's corner keys in application mode, as on a PC keypad with Num Lock off.
    {KEY_A1, KeyMeaning::kExtended, kScanHome},
    {KEY_A3, KeyMeaning::kExtended, kScanPageUp},
    {KEY_C1, KeyMeaning::kExtended, kScanEnd},
    {KEY_C3, KeyMeaning::kExtended, kScanPageDown},
    {KEY_F(1), KeyMeaning::kExtended, kScanF1},
    {KEY_F(2), KeyMeaning::kExtended, kScanF2},
    {KEY_F(3), KeyMeaning::kExtended, kScanF3},
    {KEY_F(4), KeyMeaning::kExtended, kScanF4},
    {KEY_F(5), KeyMeaning::kExtended, kScanF5},
    {KEY_F(6), KeyMeaning::kExtended, kScanF6},
    {KEY_F(7), KeyMeaning::kExtended, kScanF7},
    {KEY_F(8), KeyMeaning::kExtended, kScanF8},
    {KEY_F(9), KeyMeaning::kExtended, kScanF9},
    {KEY_F(10), KeyMeaning::kExtended, kScanF10},
    {KEY_F(11), KeyMeaning::kExtended, kScanF11},
    {KEY_F(12), KeyMeaning::kExtended, kScanF12},
    // Whichever byte the terminal sends for Backspace (127 or 8), the program sees 8.
    {KEY_BACKSPACE, KeyMeaning::kCode, kKeyBackspace},
    {KEY_ENTER, KeyMeaning::kCode, kKeyEnter},
    // The linux entry names Ctrl+Z as its suspend key; in raw mode it is just Ctrl+Z.
    {KEY_SUSPEND, KeyMeaning::kCode, 26},
    // Mouse reports are never asked for; a stray one is dropped.
    {KEY_MOUSE, KeyMeaning::kNothing, 0},
};

constexpr int kCtrlC = 3;
constexpr int kDelete = 127;
// What a typed character gets when no code page 437 byte shows it; the editors ignore it.
constexpr int kUnknownCharacter = 255;

}  // namespace

TerminalKey TranslateCursesKey(int key) {
  for (const CursesKeyRow& row : kCursesKeys)
    if (row.curses_key == key) return TerminalKey{row.meaning, row.code};
  return TerminalKey{KeyMeaning::kExtended, kScanUnknown};
}

TerminalKey TranslateCharacter(unsigned long character) {
  // Ctrl+Space gives 0, which would start an extended key: never pass it on.
  if (character == 0) return TerminalKey{KeyMeaning::kNothing, 0};
  if (character == kCtrlC) return TerminalKey{KeyMeaning::kBreak, 0};
  if (character == kKeyEsc) return TerminalKey{KeyMeaning::kEscape, kKeyEsc};
  if (character == kDelete) return TerminalKey{KeyMeaning::kCode, kKeyBackspace};
  if (character < 127) return TerminalKey{KeyMeaning::kCode, static_cast<int>(character)};
  const unsigned char byte = Cp437HighByteFor(static_cast<char32_t>(character));
  return TerminalKey{KeyMeaning::kCode, byte != 0 ? byte : kUnknownCharacter};
}

// clang-format off
const KeySequence kAlternateKeySequences[] = {
    {"\033[1~", KEY_HOME}, {"\033[7~", KEY_HOME}, {"\033[H", KEY_HOME}, {"\033OH", KEY_HOME},
    {"\033[4~", KEY_END}, {"\033[8~", KEY_END}, {"\033[F", KEY_END}, {"\033OF", KEY_END},
    {"\033[A", KEY_UP}, {"\033OA", KEY_UP}, {"\033[B", KEY_DOWN}, {"\033OB", KEY_DOWN},
    {"\033[C", KEY_RIGHT}, {"\033OC", KEY_RIGHT}, {"\033[D", KEY_LEFT}, {"\033OD", KEY_LEFT},
    {"\033[2~", KEY_IC}, {"\033[3~", KEY_DC}, {"\033[5~", KEY_PPAGE}, {"\033[6~", KEY_NPAGE},
    {"\033[[A", KEY_F(1)}, {"\033[[B", KEY_F(2)}, {"\033[[C", KEY_F(3)}, {"\033[[D", KEY_F(4)},
    {"\033[[E", KEY_F(5)},
    {"\033[11~", KEY_F(1)}, {"\033[12~", KEY_F(2)}, {"\033[13~", KEY_F(3)},
    {"\033[14~", KEY_F(4)}, {"\033[15~", KEY_F(5)},
    {"\033OP", KEY_F(1)}, {"\033OQ", KEY_F(2)}, {"\033OR", KEY_F(3)}, {"\033OS", KEY_F(4)},
    {"\033[17~", KEY_F(6)}, {"\033[18~", KEY_F(7)}, {"\033[19~", KEY_F(8)},
    {"\033[20~", KEY_F(9)}, {"\033[21~", KEY_F(10)}, {"\033[23~", KEY_F(11)},
    {"\033[24~", KEY_F(12)},
    {"\033OM", KEY_ENTER},
};
// clang-format on
const int kAlternateKeySequenceCount =
    static_cast<int>(sizeof kAlternateKeySequences / sizeof kAlternateKeySequences[0]);
