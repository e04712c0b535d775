// The terminal's key decoder: each terminfo entry's own key strings, the forms terminals send
// whatever their entry says, control bytes, characters and the Esc rules, as bytes in and the
// program's key codes out.
#include "console/terminal/decoder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "console/keys.h"
#include "console/terminal/entry.h"
#include "console/terminal/key_tables.h"

namespace {

// A decoded key as the program receives it: its code, or 0 and the scan code, "nothing" for a
// dropped key, "break" for Ctrl+C, "repaint" for Ctrl+L, "paste" and "end" for the marks around
// a paste.
std::string Shown(TerminalKey key) {
  switch (key.meaning) {
    case KeyMeaning::kNothing: return "nothing";
    case KeyMeaning::kBreak: return "break";
    case KeyMeaning::kRepaint: return "repaint";
    case KeyMeaning::kPasteStart: return "paste";
    case KeyMeaning::kPasteEnd: return "end";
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
  ASSERT_TRUE(LoadTerminalEntry())
      << "no terminfo entry for " << term
      << " (Debian packages ncurses-term and kitty-terminfo; scripts/prerequisites.sh test)";
  LoadEntryKeys();
  Capabilities.utf8 = true;  // whatever the test's locale says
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

const char* const kTerms[] = {"xterm",
                              "xterm-256color",
                              "screen",
                              "screen-256color",
                              "tmux-256color",
                              "linux",
                              "rxvt-unicode-256color",
                              "vt100",
                              "mlterm",
                              "st-256color",
                              "xterm-kitty",
                              "alacritty"};

// True for a key that acts somewhere: an ordinary code, or an extended key that the grid or an
// editor acts on (an extended key with scan code 1 or 2 ends both).
bool ActsSomewhere(const std::string& key) {
  if (key.rfind("0,", 0) != 0) return true;
  for (int scan : {kScanF9, kScanF10, kScanUp, kScanDown, kScanLeft, kScanRight, kScanHome,
                   kScanEnd, kScanIns, kScanDel, kScanF3, kScanCtrlUp, kScanCtrlDown, kScanCtrlIns,
                   kScanShiftDel, kScanAlt6, 1, 2})
    if (key == Ext(scan)) return true;
  return false;
}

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

// kf13 and up name keys with modifiers (xterm: kf21 is Shift+F9) or keys a PC lacks: each is
// one key, and none does what a key of the tables does.
TEST_P(EntryKeysTest, EachFunctionKeyBeyondF12IsAKeyThatDoesNothing) {
  LoadEntry(GetParam());
  for (int number = 13; number <= 63; ++number) {
    const std::string capability = "kf" + std::to_string(number);
    const char* text = EntryString(capability.c_str());
    if (text == nullptr) continue;
    const std::vector<std::string> keys = DecodeAll(text);
    ASSERT_EQ(keys.size(), 1u) << GetParam() << " " << capability << " = " << Visible(text);
    EXPECT_FALSE(ActsSomewhere(keys[0]))
        << GetParam() << " " << capability << " = " << Visible(text) << " gives " << keys[0];
  }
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
    // F1-F5 of the Linux console and of rxvt, F1-F4 in SS3 form, F11 and F12.
    {"tmux-256color",
     "\033[[A\033[[E\033[11~\033[15~\033OP\033OS\033[23~\033[24~",
     {Ext(kScanF1), Ext(kScanF5), Ext(kScanF1), Ext(kScanF5), Ext(kScanF1), Ext(kScanF4),
      Ext(kScanF11), Ext(kScanF12)}},
    // Keys nobody knows do nothing: the keypad's 5, Shift+Tab, CSI 99 ~, a mouse report.
    {"xterm-256color",
     "\033Ou\033[Z\033[99~\033[<0;10;5M",
     {Ext(255), Ext(255), Ext(255), Ext(255)}},
};

struct ModifiedCase {
  std::string bytes;
  std::string expected;
};

std::string ShiftF(int n) {
  return Ext(kScanShiftF1 + n - 1);
}
std::string CtrlF(int n) {
  return Ext(kScanCtrlF1 + n - 1);
}
std::string AltF(int n) {
  return Ext(kScanAltF1 + n - 1);
}

// Shift, Ctrl and Alt with the function keys make keys of their own, as the PC keyboard's codes;
// with the cursor and editing keys Ctrl and Alt do, and Shift leaves the key as it is, but for
// Shift+Del, the cut key. Where several modifiers are held, Alt counts before Ctrl, Ctrl before
// Shift.
const ModifiedCase kModifiedKeys[] = {
    // xterm, tmux, st, mlterm, alacritty: "CSI n ; m ~" and "CSI 1 ; m final".
    {"\033[20;2~", ShiftF(9)},
    {"\033[21;2~", ShiftF(10)},
    {"\033[20;5~", CtrlF(9)},
    {"\033[21;5~", CtrlF(10)},
    {"\033[20;3~", AltF(9)},
    {"\033[21;3~", AltF(10)},
    {"\033[20;6~", CtrlF(9)},  // Ctrl+Shift
    {"\033[21;7~", AltF(10)},  // Ctrl+Alt
    {"\033[1;2P", ShiftF(1)},
    {"\033[1;5R", CtrlF(3)},
    {"\033[1;3S", AltF(4)},
    {"\033[15;2~", ShiftF(5)},
    {"\033[23;2~", Ext(kScanShiftF11)},
    {"\033[24;2~", Ext(kScanShiftF12)},
    {"\033[23;5~", Ext(kScanCtrlF11)},
    {"\033[24;5~", Ext(kScanCtrlF12)},
    {"\033[23;3~", Ext(kScanAltF11)},
    {"\033[24;3~", Ext(kScanAltF12)},
    {"\033[1;2A", Ext(kScanUp)},
    {"\033[1;2H", Ext(kScanHome)},
    {"\033[3;2~", Ext(kScanShiftDel)},
    {"\033[3;6~", Ext(kScanCtrlDel)},  // Ctrl+Shift
    {"\033[2;2~", Ext(kScanIns)},      // Shift+Ins, where a terminal lets it through
    {"\033[6;2~", Ext(kScanPageDown)},
    {"\033[1;5D", Ext(kScanCtrlLeft)},
    {"\033[1;5C", Ext(kScanCtrlRight)},
    {"\033[1;5A", Ext(kScanCtrlUp)},
    {"\033[1;5B", Ext(kScanCtrlDown)},
    {"\033[1;5H", Ext(kScanCtrlHome)},
    {"\033[1;5F", Ext(kScanCtrlEnd)},
    {"\033[5;5~", Ext(kScanCtrlPageUp)},
    {"\033[6;5~", Ext(kScanCtrlPageDown)},
    {"\033[2;5~", Ext(kScanCtrlIns)},
    {"\033[3;5~", Ext(kScanCtrlDel)},
    {"\033[1;3A", Ext(kScanAltUp)},
    {"\033[1;3D", Ext(kScanAltLeft)},
    {"\033[1;3C", Ext(kScanAltRight)},
    {"\033[1;3B", Ext(kScanAltDown)},
    {"\033[1;3H", Ext(kScanAltHome)},
    {"\033[6;3~", Ext(kScanAltPageDown)},
    // Meta, Super and Hyper make a key that does nothing, as Alt does; the lock bits change
    // nothing.
    {"\033[21;9~", AltF(10)},
    {"\033[1;17A", Ext(kScanAltUp)},
    {"\033[21;65~", Ext(kScanF10)},
    {"\033[1;130A", Ext(kScanUp)},  // Num Lock and Shift
    // Older xterm puts the modifier after SS3; mlterm's keypad puts a 0 before it.
    {"\033O2P", ShiftF(1)},
    {"\033O5S", CtrlF(4)},
    {"\033O0;2q", Ext(kScanEnd)},
    {"\033O0;5q", Ext(kScanCtrlEnd)},
    // rxvt-unicode: Shift+F3 to Shift+F10 as its F13 to F20, "$" for Shift, "^" for Ctrl, "@"
    // for both, lower-case finals for Shift and Ctrl with the arrows, ESC before a key for Alt.
    {"\033[25~", ShiftF(3)},
    {"\033[33~", ShiftF(9)},
    {"\033[34~", ShiftF(10)},
    {"\033[23$", Ext(kScanShiftF11)},
    {"\033[24$", Ext(kScanShiftF12)},
    {"\033[11^", CtrlF(1)},
    {"\033[20^", CtrlF(9)},
    {"\033[21^", CtrlF(10)},
    {"\033[24^", Ext(kScanCtrlF12)},
    {"\033[33^", CtrlF(9)},  // Ctrl+Shift+F9
    {"\033[24@", Ext(kScanCtrlF12)},
    {"\033\033[20~", AltF(9)},
    {"\033\033[21~", AltF(10)},
    {"\033\033[33~", AltF(9)},  // Alt+Shift+F9
    {"\033\033[11^", AltF(1)},
    {"\033[a", Ext(kScanUp)},
    {"\033[d", Ext(kScanLeft)},
    {"\033Oa", Ext(kScanCtrlUp)},
    {"\033Ob", Ext(kScanCtrlDown)},
    {"\033Oc", Ext(kScanCtrlRight)},
    {"\033Od", Ext(kScanCtrlLeft)},
    {"\033\033[A", Ext(kScanAltUp)},
    {"\033\033[B", Ext(kScanAltDown)},
    {"\033\033Od", Ext(kScanAltLeft)},  // Alt+Ctrl+Left
    {"\033[7$", Ext(kScanHome)},
    {"\033[3$", Ext(kScanShiftDel)},
    {"\033[7^", Ext(kScanCtrlHome)},
    {"\033[8^", Ext(kScanCtrlEnd)},
    {"\033[5^", Ext(kScanCtrlPageUp)},
    {"\033[6^", Ext(kScanCtrlPageDown)},
    {"\033[2^", Ext(kScanCtrlIns)},
    {"\033[7@", Ext(kScanCtrlHome)},
    {"\033\033[7~", Ext(kScanAltHome)},
    {"\033\033[3~", Ext(kScanAltDel)},
    {"\033\033[3$", Ext(kScanAltDel)},  // Alt+Shift+Del
    // kitty's CSI forms of F1 to F4 (F3 as CSI 13 ~), also with modifiers.
    {"\033[P", Ext(kScanF1)},
    {"\033[S", Ext(kScanF4)},
    {"\033[13~", Ext(kScanF3)},
    {"\033[13;2~", ShiftF(3)},
    {"\033[13;5~", CtrlF(3)},
    {"\033[1;6Q", CtrlF(2)},
    // Alt with a letter, with another digit than 6, with Enter or with Esc stays as it was: a key
    // that does nothing (and then the Enter). Alt+6 is the copy key. Alt with the keypad's Enter
    // does nothing, in rxvt's form and in xterm's.
    {"\0336", Ext(kScanAlt6)},
    {"\0335", Ext(kScanUnknown)},
    {"\033a", Ext(kScanUnknown)},
    {"\033\r", Ext(kScanUnknown) + " 13"},
    {"\033\033", Ext(kScanUnknown)},
    {"\033\033OM", Ext(kScanUnknown)},
    {"\033O3M", Ext(kScanUnknown)},
};

// Each entry names some of these bytes as its own keys (xterm's kf21 is Shift+F9, rxvt's kf19
// is its Shift+F9, kf13 of the Linux console is Shift+F3); the key is the same under all.
const char* const kModifierTerms[] = {
    "xterm-256color", "rxvt-unicode-256color", "linux", "screen", "xterm-kitty", "mlterm", "vt100"};

TEST(TerminalKeysTest, ModifiedKeysAreKeysOfTheirOwn) {
  for (const char* term : kModifierTerms) {
    LoadEntry(term);
    for (const ModifiedCase& c : kModifiedKeys) {
      std::string shown;
      for (const std::string& key : DecodeAll(c.bytes)) shown += (shown.empty() ? "" : " ") + key;
      EXPECT_EQ(shown, c.expected) << term << ": " << Visible(c.bytes);
    }
  }
}

// The keypad's application codes for 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, "." and Enter, and the grey
// keys "*", "+", "-" and "/".
const std::string kKeypadCodes =
    "\033Oq\033Or\033Os\033Ot\033Ou\033Ov\033Ow\033Ox\033Oy\033Op\033On\033OM"
    "\033Oj\033Ok\033Om\033Oo";

const std::vector<std::string> kPcKeypad = {Ext(kScanEnd),
                                            Ext(kScanDown),
                                            Ext(kScanPageDown),
                                            Ext(kScanLeft),
                                            Ext(255),
                                            Ext(kScanRight),
                                            Ext(kScanHome),
                                            Ext(kScanUp),
                                            Ext(kScanPageUp),
                                            Ext(kScanIns),
                                            Ext(kScanDel),
                                            "13",
                                            "42",
                                            "43",
                                            "45",
                                            "47"};

// The keypad means what the PC keypad means with Num Lock off, whatever the entry calls its
// keys (mlterm's ka1 is ESC O q), except that vt100's function keys F5 to F10 stay function
// keys. vt100's kf0 (ESC O y) is no key the program knows: there the 9 stays Page Up.
TEST(TerminalKeysTest, TheKeypadIsThePcKeypadWithNumLockOff) {
  std::vector<std::string> vt100 = kPcKeypad;
  vt100[3] = Ext(kScanF5);
  vt100[4] = Ext(kScanF6);
  vt100[5] = Ext(kScanF7);
  vt100[6] = Ext(kScanF9);
  vt100[7] = Ext(kScanF10);
  const struct {
    const char* term;
    std::vector<std::string> expected;
  } cases[] = {{"mlterm", kPcKeypad},
               {"rxvt-unicode-256color", kPcKeypad},
               {"xterm-256color", kPcKeypad},
               {"st-256color", kPcKeypad},
               {"vt100", vt100}};
  for (const auto& c : cases) {
    LoadEntry(c.term);
    EXPECT_EQ(DecodeAll(kKeypadCodes), c.expected) << c.term;
  }
}

// Control bytes, characters and the Esc rules.
const BytesCase kBytes[] = {
    {"xterm-256color",
     std::string("\x7f\x08\r\t\x01\x02\x1a", 7),
     {"8", "8", "13", "9", "1", "2", "26"}},
    {"xterm-256color", std::string("\0a\x03", 3), {"nothing", "97", "break"}},
    // Ctrl+F, Ctrl+K and Ctrl+U, the grid's find, cut and paste, are their bytes everywhere.
    {"rxvt-unicode-256color", "\x06\x0b\x15", {"6", "11", "21"}},
    // A line feed is Enter (alacritty's keypad Enter); Ctrl+L asks for a repaint.
    {"xterm-256color", "\n\x0c", {"13", "repaint"}},
    // The mark before a paste, also right after an Esc (which then does nothing); the end mark
    // outside a paste is a key nobody knows.
    {"xterm-256color", "\033[200~", {"paste"}},
    {"xterm-256color", "\033\033[200~", {Ext(255), "paste"}},
    {"xterm-256color", "\033[201~", {Ext(255)}},
    // UTF-8 characters as their code page 437 byte; one without a byte as 255.
    {"xterm-256color", "\xc3\xa9\xe2\x96\x91\xc2\xab\xe2\x82\xac", {"130", "176", "174", "255"}},
    // Bytes that are not UTF-8, and a character cut short, one 255 each.
    {"xterm-256color", "\xff\xc3", {"255", "255"}},
    {"xterm-256color", "\xe0\x80\x80", {"255", "255", "255"}},  // overlong
    // A lone Esc once the delay has passed; Alt with a character does nothing.
    {"xterm-256color", "\033", {"27"}},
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

// A paste's text as DecodePasted reads it, up to its end mark or to the end of the bytes.
std::vector<std::string> DecodePasteText(const std::string& text) {
  std::vector<std::string> pieces;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  for (std::size_t at = 0; at < text.size();) {
    const Decoded decoded = DecodePasted(bytes + at, text.size() - at);
    if (decoded.status != DecodeStatus::kKey) {
      pieces.push_back(decoded.status == DecodeStatus::kIncomplete ? "incomplete" : "stuck");
      break;
    }
    pieces.push_back(Shown(decoded.key));
    at += decoded.length;
    if (decoded.key.meaning == KeyMeaning::kPasteEnd) break;
  }
  return pieces;
}

TEST(TerminalKeysTest, APastesTextIsCharactersOnlyUpToItsEndMark) {
  LoadEntry("xterm-256color");
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      // Control bytes are themselves, whatever they are as keys: no Backspace, break or Enter.
      {"a\r\n\x03\x7f\x0c\x1a", {"97", "13", "10", "3", "127", "12", "26"}},
      // Sequences are their bytes, a start mark too; the end mark ends the text.
      {"\033[21~", {"27", "91", "50", "49", "126"}},
      {"\033[200~x\033[201~y", {"27", "91", "50", "48", "48", "126", "120", "end"}},
      {"\033\033[201~", {"27", "end"}},
      // Characters as a typed one gives them; one without a code does nothing.
      {"\xc3\xa9\xe2\x82\xac", {"130", "255"}},
      // The start of the end mark or of a character waits for the rest, however long.
      {"ab\033[20", {"97", "98", "incomplete"}},
      {"\033", {"incomplete"}},
      {"\xe2\x96", {"incomplete"}},
  };
  for (const auto& [bytes, expected] : cases)
    EXPECT_EQ(DecodePasteText(bytes), expected) << Visible(bytes);
}

TEST(TerminalKeysTest, ThePasteWatchTellsTypedBytesFromPastedOnes) {
  // T: typed, p: pasted, as each byte is read.
  const std::string bytes = "a\033[200~b\x03\033[2\033[201~\x03\033[20\x03";
  const std::string expected = "TTTTTTTpppppppppppTTTTTT";
  PasteWatch watch;
  std::string seen;
  for (unsigned char c : bytes) seen += WatchPasteByte(watch, c) ? 'T' : 'p';
  EXPECT_EQ(seen, expected) << Visible(bytes);
  EXPECT_FALSE(watch.inside);
}

TEST(TerminalKeysTest, WithoutUtf8AByteIsACharacterOfTheLocale) {
  LoadEntry("xterm");
  Capabilities.utf8 = false;
  // In the C locale bytes above 127 are no characters: 255, one each.
  EXPECT_EQ(DecodeAll("\xc3\xa9x"), (std::vector<std::string>{"255", "255", "120"}));
  Capabilities.utf8 = true;
}

}  // namespace
