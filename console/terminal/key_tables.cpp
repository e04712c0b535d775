#include "console/terminal/key_tables.h"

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
    // The keypad's corners in application mode, as on a PC keypad with Num Lock off.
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

constexpr int kEntryKeyCount = sizeof kEntryKeyNames / sizeof kEntryKeyNames[0];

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

// SS3 finals: the cursor keys in application mode, F1-F4, and the application keypad, which
// sends these with Num Lock off whatever the entry says (rxvt, st, mlterm).
constexpr FinalKey kSs3Keys[] = {
    {'A', Extended(kScanUp)},
    {'B', Extended(kScanDown)},
    {'C', Extended(kScanRight)},
    {'D', Extended(kScanLeft)},
    {'H', Extended(kScanHome)},
    {'F', Extended(kScanEnd)},
    {'P', Extended(kScanF1)},
    {'Q', Extended(kScanF2)},
    {'R', Extended(kScanF3)},
    {'S', Extended(kScanF4)},
    {'M', TerminalKey{KeyMeaning::kCode, kKeyEnter}},
    {'x', Extended(kScanUp)},
    {'r', Extended(kScanDown)},
    {'t', Extended(kScanLeft)},
    {'v', Extended(kScanRight)},
    {'w', Extended(kScanHome)},
    {'q', Extended(kScanEnd)},
    {'y', Extended(kScanPageUp)},
    {'s', Extended(kScanPageDown)},
    {'p', Extended(kScanIns)},
    {'n', Extended(kScanDel)},
};

// CSI finals other than "~" (whose key is in its parameter).
constexpr FinalKey kCsiKeys[] = {
    {'A', Extended(kScanUp)},   {'B', Extended(kScanDown)}, {'C', Extended(kScanRight)},
    {'D', Extended(kScanLeft)}, {'H', Extended(kScanHome)}, {'F', Extended(kScanEnd)},
    {'P', Extended(kScanF1)},   {'Q', Extended(kScanF2)},   {'R', Extended(kScanF3)},
    {'S', Extended(kScanF4)},
};

struct NumberKey {
  int number;
  TerminalKey key;
};

// "CSI n ~": the VT220 editing keys (1/7 Home and 4/8 End as rxvt and the Linux console send
// them) and the function keys.
constexpr NumberKey kTildeKeys[] = {
    {1, Extended(kScanHome)}, {2, Extended(kScanIns)},    {3, Extended(kScanDel)},
    {4, Extended(kScanEnd)},  {5, Extended(kScanPageUp)}, {6, Extended(kScanPageDown)},
    {7, Extended(kScanHome)}, {8, Extended(kScanEnd)},    {11, Extended(kScanF1)},
    {12, Extended(kScanF2)},  {13, Extended(kScanF3)},    {14, Extended(kScanF4)},
    {15, Extended(kScanF5)},  {17, Extended(kScanF6)},    {18, Extended(kScanF7)},
    {19, Extended(kScanF8)},  {20, Extended(kScanF9)},    {21, Extended(kScanF10)},
    {23, Extended(kScanF11)}, {24, Extended(kScanF12)},
};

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
  for (int i = 0; i < kEntryKeyCount; ++i) {
    EntryKey& key = entry_keys[i];
    key = EntryKey{};
    key.key = kEntryKeyNames[i].key;
    const char* text = EntryString(kEntryKeyNames[i].capability);
    // Only sequences: a single byte is read as its own key anyway.
    if (text == nullptr || text[0] != kKeyEsc) continue;
    const std::size_t length = std::strlen(text);
    if (length > sizeof key.bytes) continue;
    std::memcpy(key.bytes, text, length);
    key.length = length;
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

TerminalKey ControlSequenceKey(unsigned char final, int first_parameter) {
  if (final == '~') {
    for (const NumberKey& row : kTildeKeys)
      if (row.number == first_parameter) return row.key;
    return kUnknownKey;
  }
  // The cursor and F1-F4 finals carry no number of their own, only 1 before a modifier.
  if (first_parameter > 1) return kUnknownKey;
  return FindFinal(kCsiKeys, final);
}

TerminalKey Ss3Key(unsigned char final) {
  return FindFinal(kSs3Keys, final);
}

TerminalKey LinuxFunctionKey(unsigned char final) {
  if (final < 'A' || final > 'E') return kUnknownKey;
  return Extended(kScanF1 + (final - 'A'));
}

TerminalKey TranslateCharacter(char32_t character) {
  // Ctrl+Space gives 0, which would start an extended key: never pass it on.
  if (character == 0) return TerminalKey{KeyMeaning::kNothing, 0};
  if (character == kCtrlC) return TerminalKey{KeyMeaning::kBreak, 0};
  // Whichever byte the terminal sends for Backspace (127 or 8), the program sees 8.
  if (character == kDelete) return TerminalKey{KeyMeaning::kCode, kKeyBackspace};
  if (character < 127) return TerminalKey{KeyMeaning::kCode, static_cast<int>(character)};
  const unsigned char byte = Cp437HighByteFor(character);
  return TerminalKey{KeyMeaning::kCode, byte != 0 ? byte : kUnknownCharacter};
}
