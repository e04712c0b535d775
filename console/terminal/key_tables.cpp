#include "console/terminal/key_tables.h"

#include <cstdio>
#include <cstring>

#include "console/cp437.h"
#include "console/keys.h"
#include "console/terminal/entry.h"

namespace {

constexpr TerminalKey Extended(int scan) {
  return TerminalKey{KeyMeaning::kExtended, scan};
}

struct EntryKeyName {
  const char* capability;
  TerminalKey key;
};

// The entry's key strings the program knows. Keys that are single bytes (kbs as ^? or ^H,
// kspd as ^Z) need no entry here: a byte is read as its own key.
constexpr EntryKeyName kEntryKeyNames[] = {
    {"kcuu1", Extended(kScanUp)},
    {"kcud1", Extended(kScanDown)},
    {"kcub1", Extended(kScanLeft)},
    {"kcuf1", Extended(kScanRight)},
    {"khome", Extended(kScanHome)},
    {"kend", Extended(kScanEnd)},
    {"kpp", Extended(kScanPageUp)},
    {"knp", Extended(kScanPageDown)},
    {"kich1", Extended(kScanIns)},
    {"kdch1", Extended(kScanDel)},
    {"kbs", TerminalKey{KeyMeaning::kCode, kKeyBackspace}},
    {"kent", TerminalKey{KeyMeaning::kCode, kKeyEnter}},
    // The keypad's corners, where an entry sends them as something other than the keypad's
    // application codes (st: ESC [ 1 ~ and so on); those codes are read by the table below.
    {"ka1", Extended(kScanHome)},
    {"ka3", Extended(kScanPageUp)},
    {"kc1", Extended(kScanEnd)},
    {"kc3", Extended(kScanPageDown)},
    {"kf1", Extended(kScanF1)},
    {"kf2", Extended(kScanF2)},
    {"kf3", Extended(kScanF3)},
    {"kf4", Extended(kScanF4)},
    {"kf5", Extended(kScanF5)},
    {"kf6", Extended(kScanF6)},
    {"kf7", Extended(kScanF7)},
    {"kf8", Extended(kScanF8)},
    {"kf9", Extended(kScanF9)},
    {"kf10", Extended(kScanF10)},
    {"kf11", Extended(kScanF11)},
    {"kf12", Extended(kScanF12)},
};

constexpr int kNamedKeyCount = sizeof kEntryKeyNames / sizeof kEntryKeyNames[0];
// kf13 to kf63: the entry's names for function keys with modifiers (xterm: kf21 is Shift+F9)
// or for keys a PC keyboard lacks (a VT220's F13). Each arrives as a key of its own.
constexpr int kFirstFunctionBeyondF12 = 13;
constexpr int kLastFunctionBeyondF12 = 63;
constexpr int kEntryKeyCount =
    kNamedKeyCount + kLastFunctionBeyondF12 - kFirstFunctionBeyondF12 + 1;

struct EntryKey {
  unsigned char bytes[16];
  std::size_t length = 0;  // 0: the entry has no such string
  TerminalKey key;
};

EntryKey entry_keys[kEntryKeyCount];

struct FinalKey {
  unsigned char final;
  TerminalKey key;
};

// SS3 finals: the cursor keys in application mode, F1-F4, and rxvt's Ctrl+arrows.
constexpr FinalKey kSs3Keys[] = {
    {'A', Extended(kScanUp)},        {'B', Extended(kScanDown)},     {'C', Extended(kScanRight)},
    {'D', Extended(kScanLeft)},      {'H', Extended(kScanHome)},     {'F', Extended(kScanEnd)},
    {'P', Extended(kScanF1)},        {'Q', Extended(kScanF2)},       {'R', Extended(kScanF3)},
    {'S', Extended(kScanF4)},        {'a', Extended(kScanCtrlUp)},   {'b', Extended(kScanCtrlDown)},
    {'c', Extended(kScanCtrlRight)}, {'d', Extended(kScanCtrlLeft)},
};

// The keypad's application codes (ESC O p to ESC O y, ESC O n, ESC O M), which rxvt, st and
// mlterm send with Num Lock off, always mean what the PC keypad means with Num Lock off,
// whatever the entry calls them (mlterm's calls ESC O q the upper left corner), unless the entry
// gives them to a function key (vt100's F9 and F10 are the keypad's 7 and 8). The grey keys
// type their characters.
constexpr FinalKey kKeypadKeys[] = {
    {'q', Extended(kScanEnd)},
    {'r', Extended(kScanDown)},
    {'s', Extended(kScanPageDown)},
    {'t', Extended(kScanLeft)},
    {'v', Extended(kScanRight)},
    {'w', Extended(kScanHome)},
    {'x', Extended(kScanUp)},
    {'y', Extended(kScanPageUp)},
    {'p', Extended(kScanIns)},
    {'n', Extended(kScanDel)},
    {'M', TerminalKey{KeyMeaning::kCode, kKeyEnter}},
    {'j', TerminalKey{KeyMeaning::kCode, '*'}},
    {'k', TerminalKey{KeyMeaning::kCode, '+'}},
    {'m', TerminalKey{KeyMeaning::kCode, '-'}},
    {'o', TerminalKey{KeyMeaning::kCode, '/'}},
};

// CSI finals other than "~" (whose key is in its number); a to d are rxvt's Shift+arrows.
constexpr FinalKey kCsiKeys[] = {
    {'A', Extended(kScanUp)},    {'B', Extended(kScanDown)}, {'C', Extended(kScanRight)},
    {'D', Extended(kScanLeft)},  {'H', Extended(kScanHome)}, {'F', Extended(kScanEnd)},
    {'P', Extended(kScanF1)},    {'Q', Extended(kScanF2)},   {'R', Extended(kScanF3)},
    {'S', Extended(kScanF4)},    {'a', Extended(kScanUp)},   {'b', Extended(kScanDown)},
    {'c', Extended(kScanRight)}, {'d', Extended(kScanLeft)},
};

struct NumberKey {
  int number;
  TerminalKey key;
};

// "CSI n ~": the VT220 editing keys (1/7 Home and 4/8 End as rxvt and the Linux console send
// them) and the function keys. rxvt and the Linux console send Shift+F3 to Shift+F10 as 25 to
// 34 (a VT220's F13 to F20); their Shift+F1 and Shift+F2 are 23 and 24, F11 and F12 themselves.
constexpr NumberKey kTildeKeys[] = {
    {1, Extended(kScanHome)},         {2, Extended(kScanIns)},
    {3, Extended(kScanDel)},          {4, Extended(kScanEnd)},
    {5, Extended(kScanPageUp)},       {6, Extended(kScanPageDown)},
    {7, Extended(kScanHome)},         {8, Extended(kScanEnd)},
    {11, Extended(kScanF1)},          {12, Extended(kScanF2)},
    {13, Extended(kScanF3)},          {14, Extended(kScanF4)},
    {15, Extended(kScanF5)},          {17, Extended(kScanF6)},
    {18, Extended(kScanF7)},          {19, Extended(kScanF8)},
    {20, Extended(kScanF9)},          {21, Extended(kScanF10)},
    {23, Extended(kScanF11)},         {24, Extended(kScanF12)},
    {25, Extended(kScanShiftF1 + 2)}, {26, Extended(kScanShiftF1 + 3)},
    {28, Extended(kScanShiftF1 + 4)}, {29, Extended(kScanShiftF1 + 5)},
    {31, Extended(kScanShiftF1 + 6)}, {32, Extended(kScanShiftF1 + 7)},
    {33, Extended(kScanShiftF1 + 8)}, {34, Extended(kScanShiftF1 + 9)},
};

// A key's codes alone and with Shift, Ctrl and Alt, as the PC keyboard sends them.
struct ModifiedCodes {
  int plain;
  int shift;
  int ctrl;
  int alt;
};

constexpr ModifiedCodes FunctionKey(int index) {
  return ModifiedCodes{kScanF1 + index, kScanShiftF1 + index, kScanCtrlF1 + index,
                       kScanAltF1 + index};
}

constexpr ModifiedCodes kModifiedCodes[] = {
    FunctionKey(0),
    FunctionKey(1),
    FunctionKey(2),
    FunctionKey(3),
    FunctionKey(4),
    FunctionKey(5),
    FunctionKey(6),
    FunctionKey(7),
    FunctionKey(8),
    FunctionKey(9),
    {kScanF11, kScanShiftF11, kScanCtrlF11, kScanAltF11},
    {kScanF12, kScanShiftF12, kScanCtrlF12, kScanAltF12},
    {kScanHome, kScanHome, kScanCtrlHome, kScanAltHome},
    {kScanUp, kScanUp, kScanCtrlUp, kScanAltUp},
    {kScanPageUp, kScanPageUp, kScanCtrlPageUp, kScanAltPageUp},
    {kScanLeft, kScanLeft, kScanCtrlLeft, kScanAltLeft},
    {kScanRight, kScanRight, kScanCtrlRight, kScanAltRight},
    {kScanEnd, kScanEnd, kScanCtrlEnd, kScanAltEnd},
    {kScanDown, kScanDown, kScanCtrlDown, kScanAltDown},
    {kScanPageDown, kScanPageDown, kScanCtrlPageDown, kScanAltPageDown},
    {kScanIns, kScanIns, kScanCtrlIns, kScanAltIns},
    {kScanDel, kScanShiftDel, kScanCtrlDel, kScanAltDel},
};

// The row holding the scan code in any of its columns, and the modifiers of that column.
const ModifiedCodes* FindModifiedCodes(int scan, int& modifiers) {
  for (const ModifiedCodes& row : kModifiedCodes) {
    modifiers = scan == row.plain   ? 0
                : scan == row.shift ? kShift
                : scan == row.ctrl  ? kCtrl
                : scan == row.alt   ? kAlt
                                    : -1;
    if (modifiers >= 0) return &row;
  }
  return nullptr;
}

// Caps Lock and Num Lock in the modifier bits (kitty reports them): they change no key.
constexpr int kLockModifiers = 64 | 128;

// The keypad's application codes: ESC O and one of the keypad's finals.
bool IsKeypadCode(const char* text) {
  if (std::strlen(text) != 3 || text[0] != kKeyEsc || text[1] != 'O') return false;
  for (const FinalKey& row : kKeypadKeys)
    if (row.final == static_cast<unsigned char>(text[2])) return true;
  return false;
}

void LoadEntryKey(EntryKey& key, const char* capability, TerminalKey meaning) {
  key = EntryKey{};
  key.key = meaning;
  const char* text = EntryString(capability);
  // Only sequences: a single byte is read as its own key anyway.
  if (text == nullptr || text[0] != kKeyEsc) return;
  const bool function_key = capability[0] == 'k' && capability[1] == 'f';
  if (!function_key && IsKeypadCode(text)) return;
  const std::size_t length = std::strlen(text);
  if (length > sizeof key.bytes) return;
  std::memcpy(key.bytes, text, length);
  key.length = length;
}

template <std::size_t N>
TerminalKey FindFinal(const FinalKey (&table)[N], unsigned char final) {
  for (const FinalKey& row : table)
    if (row.final == final) return row.key;
  return kUnknownKey;
}

constexpr int kDelete = 127;
// What a typed character gets when no code page 437 byte shows it; the editors ignore it.
constexpr int kUnknownCharacter = 255;

}  // namespace

void LoadEntryKeys() {
  for (int i = 0; i < kNamedKeyCount; ++i)
    LoadEntryKey(entry_keys[i], kEntryKeyNames[i].capability, kEntryKeyNames[i].key);
  for (int number = kFirstFunctionBeyondF12; number <= kLastFunctionBeyondF12; ++number) {
    char capability[8];
    std::snprintf(capability, sizeof capability, "kf%d", number);
    LoadEntryKey(entry_keys[kNamedKeyCount + number - kFirstFunctionBeyondF12], capability,
                 kUnknownKey);
  }
}

std::size_t MatchEntryKey(const unsigned char* bytes, std::size_t length, TerminalKey& key) {
  std::size_t longest = 0;
  for (const EntryKey& entry : entry_keys)
    if (entry.length > longest && entry.length <= length &&
        std::memcmp(entry.bytes, bytes, entry.length) == 0) {
      longest = entry.length;
      key = entry.key;
    }
  return longest;
}

bool StartsEntryKey(const unsigned char* bytes, std::size_t length) {
  for (const EntryKey& entry : entry_keys)
    if (entry.length > length && std::memcmp(entry.bytes, bytes, length) == 0) return true;
  return false;
}

int ModifiersOfParameter(int parameter) {
  if (parameter < 2) return 0;
  const int bits = (parameter - 1) & ~kLockModifiers;
  int modifiers = bits & (kShift | kCtrl);
  if ((bits & ~(kShift | kCtrl)) != 0) modifiers |= kAlt;
  return modifiers;
}

TerminalKey WithModifiers(TerminalKey key, int modifiers) {
  if (key.meaning != KeyMeaning::kExtended || modifiers == 0) return key;
  int own = 0;
  const ModifiedCodes* row = FindModifiedCodes(key.code, own);
  if (row == nullptr) return key;
  const int all = own | modifiers;
  const int code = (all & kAlt) != 0     ? row->alt
                   : (all & kCtrl) != 0  ? row->ctrl
                   : (all & kShift) != 0 ? row->shift
                                         : row->plain;
  return Extended(code);
}

bool IsModifiedKey(TerminalKey key) {
  int modifiers = 0;
  const ModifiedCodes* row = FindModifiedCodes(key.code, modifiers);
  return key.meaning == KeyMeaning::kExtended && row != nullptr && key.code != row->plain;
}

TerminalKey ControlSequenceKey(unsigned char final, int number, int modifier_parameter) {
  const int modifiers = ModifiersOfParameter(modifier_parameter);
  int rxvt_modifiers = 0;
  switch (final) {
    case '$': rxvt_modifiers = kShift; break;
    case '^': rxvt_modifiers = kCtrl; break;
    case '@': rxvt_modifiers = kCtrl | kShift; break;
    case '~': break;
    default:
      // The cursor and F1-F4 finals carry no number of their own, only 1 before a modifier.
      if (number > 1) return kUnknownKey;
      return WithModifiers(FindFinal(kCsiKeys, final), modifiers);
  }
  for (const NumberKey& row : kTildeKeys)
    if (row.number == number) return WithModifiers(row.key, modifiers | rxvt_modifiers);
  return kUnknownKey;
}

TerminalKey Ss3Key(unsigned char final, int modifier_parameter) {
  TerminalKey key = FindFinal(kSs3Keys, final);
  if (key.code == kScanUnknown) key = FindFinal(kKeypadKeys, final);
  const int modifiers = ModifiersOfParameter(modifier_parameter);
  // The keypad's Enter and grey keys type a code, which has no Alt form: with Alt they do
  // nothing, as Alt with a typed character does, instead of acting as the key alone.
  if (key.meaning == KeyMeaning::kCode && (modifiers & kAlt) != 0) return kUnknownKey;
  return WithModifiers(key, modifiers);
}

TerminalKey LinuxFunctionKey(unsigned char final) {
  if (final < 'A' || final > 'E') return kUnknownKey;
  return Extended(kScanF1 + (final - 'A'));
}

TerminalKey AltCharacterKey(unsigned char character) {
  return character == '6' ? Extended(kScanAlt6) : kUnknownKey;
}

TerminalKey TranslateCharacter(char32_t character) {
  // Ctrl+Space gives 0, which would start an extended key: never pass it on.
  if (character == 0) return TerminalKey{KeyMeaning::kNothing, 0};
  if (character == kCtrlC) return TerminalKey{KeyMeaning::kBreak, 0};
  if (character == kCtrlL) return TerminalKey{KeyMeaning::kRepaint, 0};
  if (character == kLineFeed) return TerminalKey{KeyMeaning::kCode, kKeyEnter};
  // Whichever byte the terminal sends for Backspace (127 or 8), the program sees 8.
  if (character == kDelete) return TerminalKey{KeyMeaning::kCode, kKeyBackspace};
  if (character < 127) return TerminalKey{KeyMeaning::kCode, static_cast<int>(character)};
  const unsigned char byte = Cp437HighByteFor(character);
  return TerminalKey{KeyMeaning::kCode, byte != 0 ? byte : kUnknownCharacter};
}
