// The terminal's key decoder: each terminfo entry's own key strings, the forms terminals send
// whatever their entry says, control bytes, characters and the Esc rules, as bytes in and the
// program's key codes out.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "console/keys.h"
#include "console/terminal/decoder.h"
#include "console/terminal/entry.h"
#include "console/terminal/key_tables.h"

namespace {

// A decoded key as the program receives it: its code, or 0 and the scan code, "nothing" for a
// dropped key, "break" for Ctrl+C.
std::string Shown(TerminalKey key) {
  switch (key.meaning) {
    case KeyMeaning::kNothing: return "nothing";
    case KeyMeaning::kBreak: return "break";
    case KeyMeaning::kCode: return std::to_string(key.code);
    case KeyMeaning::kExtended: return "0," + std::to_string(key.code);
  }
  return "?";
}

std::string Ext(int scan) {
  return "0," + std::to_string(scan);
}

// Decodes all of the bytes as they would arrive in one read; when only the start of a key is
// left, the Esc delay passes and it is taken as it stands.
std::vector<std::string> DecodeAll(const std::string& text) {
  std::vector<std::string> keys;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t at = 0;
  while (at < text.size()) {
    Decoded decoded = DecodeKey(bytes + at, text.size() - at, false);
    if (decoded.status == DecodeStatus::kIncomplete)
      decoded = DecodeKey(bytes + at, text.size() - at, true);
    if (decoded.status != DecodeStatus::kKey || decoded.length == 0) {
      keys.push_back("stuck");
      break;
    }
    keys.push_back(Shown(decoded.key));
    at += decoded.length;
  }
  return keys;
}

std::string Visible(const std::string& bytes) {
  std::string shown;
  for (unsigned char c : bytes) {
    if (c == 27)
      shown += "\\E";
    else if (c < 32 || c >= 127)
      shown += "\\x" + std::string(1, "0123456789abcdef"[c >> 4]) + "0123456789abcdef"[c & 15];
    else
      shown += static_cast<char>(c);
  }
  return shown;
}

void LoadEntry(const char* term) {
  setenv("TERM", term, 1);
  ASSERT_TRUE(LoadTerminalEntry()) << "no terminfo entry for " << term;
  LoadEntryKeys();
  SetKeyEncoding(true);
}

struct EntryKeyCase {
  const char* capability;
  std::string expected;
};

const EntryKeyCase kEntryKeys[] = {
    {"kcuu1", Ext(kScanUp)},
    {"kcud1", Ext(kScanDown)},
    {"kcub1", Ext(kScanLeft)},
    {"kcuf1", Ext(kScanRight)},
    {"khome", Ext(kScanHome)},
    {"kend", Ext(kScanEnd)},
    {"kpp", Ext(kScanPageUp)},
    {"knp", Ext(kScanPageDown)},
    {"kich1", Ext(kScanIns)},
    {"kdch1", Ext(kScanDel)},
    {"kbs", "8"},
    {"kent", "13"},
    {"ka1", Ext(kScanHome)},
    {"ka3", Ext(kScanPageUp)},
    {"kc1", Ext(kScanEnd)},
    {"kc3", Ext(kScanPageDown)},
    {"kf1", Ext(kScanF1)},
    {"kf2", Ext(kScanF2)},
    {"kf3", Ext(kScanF3)},
    {"kf4", Ext(kScanF4)},
    {"kf5", Ext(kScanF5)},
    {"kf6", Ext(kScanF6)},
    {"kf7", Ext(kScanF7)},
    {"kf8", Ext(kScanF8)},
    {"kf9", Ext(kScanF9)},
    {"kf10", Ext(kScanF10)},
    {"kf11", Ext(kScanF11)},
    {"kf12", Ext(kScanF12)},
};

const char* const kTerms[] = {
    "xterm", "xterm-256color",        "screen", "screen-256color", "tmux-256color",
    "linux", "rxvt-unicode-256color", "vt100"};

class EntryKeysTest : public ::testing::TestWithParam<const char*> {};

TEST_P(EntryKeysTest, EachKeyStringOfTheEntryIsItsKey) {
  LoadEntry(GetParam());
  int found = 0;
  for (const EntryKeyCase& key : kEntryKeys) {
    const char* text = EntryString(key.capability);
    if (text == nullptr) continue;
    ++found;
    EXPECT_EQ(DecodeAll(text), std::vector<std::string>{key.expected})
        << GetParam() << " " << key.capability << " = " << Visible(text);
  }
  EXPECT_GE(found, 14) << GetParam() << ": the entry has few key strings";
}

INSTANTIATE_TEST_SUITE_P(Entries, EntryKeysTest, ::testing::ValuesIn(kTerms), [](const auto& info) {
  std::string name = info.param;
  for (char& c : name)
    if (c == '-') c = '_';
  return name;
});

struct BytesCase {
  const char* term;
  std::string bytes;
  std::vector<std::string> expected;
};

// The forms terminals send whatever their entry says, under entries that name others.
const BytesCase kSentAnyway[] = {
    // tmux sends Home and End as CSI 1 ~ and CSI 4 ~ for every TERM; rxvt as CSI 7 ~ and 8 ~.
    {"xterm-256color",
     "\033[1~\033[4~\033[7~\033[8~",
     {Ext(kScanHome), Ext(kScanEnd), Ext(kScanHome), Ext(kScanEnd)}},
    {"xterm-256color",
     "\033[H\033[F\033OH\033OF",
     {Ext(kScanHome), Ext(kScanEnd), Ext(kScanHome), Ext(kScanEnd)}},
    {"screen",
     "\033[A\033OA\033[D\033OC",
     {Ext(kScanUp), Ext(kScanUp), Ext(kScanLeft), Ext(kScanRight)}},
    // Modifier parameters are ignored: Ctrl+Up, Shift+Del, Ctrl+F5, Shift+F1 in both forms.
    {"xterm-256color",
     "\033[1;5A\033[3;2~\033[15;5~\033[1;2P\033O2P",
     {Ext(kScanUp), Ext(kScanDel), Ext(kScanF5), Ext(kScanF1), Ext(kScanF1)}},
    // F1-F5 of the Linux console and of rxvt, F1-F4 in SS3 form, F11 and F12.
    {"tmux-256color",
     "\033[[A\033[[E\033[11~\033[15~\033OP\033OS\033[23~\033[24~",
     {Ext(kScanF1), Ext(kScanF5), Ext(kScanF1), Ext(kScanF5), Ext(kScanF1), Ext(kScanF4),
      Ext(kScanF11), Ext(kScanF12)}},
    // The application keypad with Num Lock off (rxvt, st, mlterm).
    {"rxvt-unicode-256color",
     "\033Ox\033Or\033Ot\033Ov\033Ow\033Oq",
     {Ext(kScanUp), Ext(kScanDown), Ext(kScanLeft), Ext(kScanRight), Ext(kScanHome),
      Ext(kScanEnd)}},
    {"tmux-256color",
     "\033Oy\033Os\033Op\033On\033OM",
     {Ext(kScanPageUp), Ext(kScanPageDown), Ext(kScanIns), Ext(kScanDel), "13"}},
    // Where the entry gives the same bytes another meaning, the entry wins: vt100's F9 and F10
    // are the keypad's 7 and 8.
    {"vt100", "\033Ow\033Ox", {Ext(kScanF9), Ext(kScanF10)}},
    // Keys nobody knows do nothing: the keypad's 5, Shift+Tab, CSI 99 ~, a mouse report.
    {"xterm-256color",
     "\033Ou\033[Z\033[99~\033[<0;10;5M",
     {Ext(255), Ext(255), Ext(255), Ext(255)}},
};

// Control bytes, characters and the Esc rules.
const BytesCase kBytes[] = {
    {"xterm-256color",
     std::string("\x7f\x08\r\t\x01\x02\x1a", 7),
     {"8", "8", "13", "9", "1", "2", "26"}},
    {"xterm-256color", std::string("\0a\x03", 3), {"nothing", "97", "break"}},
    // UTF-8 characters as their code page 437 byte; one without a byte as 255.
    {"xterm-256color", "\xc3\xa9\xe2\x96\x91\xc2\xab\xe2\x82\xac", {"130", "176", "174", "255"}},
    // Bytes that are not UTF-8, and a character cut short, one 255 each.
    {"xterm-256color", "\xff\xc3", {"255", "255"}},
    {"xterm-256color", "\xe0\x80\x80", {"255", "255", "255"}},  // overlong
    // A lone Esc once the delay has passed; Alt+key and Alt+arrow do nothing.
    {"xterm-256color", "\033", {"27"}},
    {"xterm-256color", "\033a\033\033[A\033\033", {Ext(255), Ext(255), Ext(255)}},
    {"xterm-256color", "\033\xc3\xa9", {Ext(255)}},
    // A control byte ends an unknown sequence and is read as its own key: Esc with Ctrl+C in
    // one read is still the break, Enter after an unfinished CSI still Enter.
    {"xterm-256color", "\033\x03", {Ext(255), "break"}},
    {"xterm-256color", "\033[1\r", {Ext(255), "13"}},
    {"xterm-256color", "\033O\x03", {Ext(255), "break"}},
    {"xterm-256color", "\033[[\r", {Ext(255), "13"}},
    // Sequences cut short by the delay do nothing.
    {"xterm-256color", "\033[", {Ext(255)}},
    {"xterm-256color", "\033[1;5", {Ext(255)}},
    {"xterm-256color", "\033O", {Ext(255)}},
};

void CheckBytes(const BytesCase& c) {
  LoadEntry(c.term);
  EXPECT_EQ(DecodeAll(c.bytes), c.expected) << c.term << ": " << Visible(c.bytes);
}

TEST(TerminalKeysTest, FormsSentWhateverTheEntrySays) {
  for (const BytesCase& c : kSentAnyway) CheckBytes(c);
}

TEST(TerminalKeysTest, ControlBytesCharactersAndEsc) {
  for (const BytesCase& c : kBytes) CheckBytes(c);
}

TEST(TerminalKeysTest, TheStartOfAKeyWaitsForTheRest) {
  LoadEntry("xterm-256color");
  for (const std::string bytes : {"\033", "\033[", "\033[1;5", "\033O", "\xc3", "\xe2\x96"}) {
    const Decoded decoded =
        DecodeKey(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), false);
    EXPECT_EQ(decoded.status, DecodeStatus::kIncomplete) << Visible(bytes);
  }
}

TEST(TerminalKeysTest, WithoutUtf8AByteIsACharacterOfTheLocale) {
  LoadEntry("xterm");
  SetKeyEncoding(false);
  // In the C locale bytes above 127 are no characters: 255, one each.
  EXPECT_EQ(DecodeAll("\xc3\xa9x"), (std::vector<std::string>{"255", "255", "120"}));
  SetKeyEncoding(true);
}

}  // namespace
