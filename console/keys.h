// Key codes as the keyboard delivers them: ordinary keys as their code, extended keys as 0 and
// then, on the next read, their scan code.
#pragma once

constexpr int kKeyExtended = 0;
constexpr int kKeyCtrlA = 1;
constexpr int kKeyCtrlB = 2;
constexpr int kKeyCtrlG = 7;
constexpr int kKeyBackspace = 8;
constexpr int kKeyTab = 9;
constexpr int kKeyEnter = 13;
constexpr int kKeyEsc = 27;
// The grid's find, cut and paste keys, as every terminal sends them (nano's ^F, ^K, ^U).
constexpr int kKeyCtrlF = 6;
constexpr int kKeyCtrlK = 11;
constexpr int kKeyCtrlU = 21;

// A character beyond ASCII (é, «, €) arrives as one code from 128 to 255: the code page 437
// byte whose glyph it is, or 255 for a character without one. The editors type only printable
// ASCII; for these they ring the bell.
constexpr int kFirstCharacterBeyondAscii = 128;
constexpr int kLastCharacterBeyondAscii = 255;

// A line feed: a line break in a paste, beside kKeyEnter. Typed, it arrives as kKeyEnter.
constexpr int kLineFeed = 10;

// Scan codes of the extended keys.
constexpr int kScanF1 = 59;
constexpr int kScanF2 = 60;
constexpr int kScanF3 = 61;
constexpr int kScanF4 = 62;
constexpr int kScanF5 = 63;
constexpr int kScanF6 = 64;
constexpr int kScanF7 = 65;
constexpr int kScanF8 = 66;
constexpr int kScanF9 = 67;
constexpr int kScanF10 = 68;
constexpr int kScanHome = 71;
constexpr int kScanUp = 72;
constexpr int kScanPageUp = 73;
constexpr int kScanLeft = 75;
constexpr int kScanRight = 77;
constexpr int kScanEnd = 79;
constexpr int kScanDown = 80;
constexpr int kScanPageDown = 81;
constexpr int kScanIns = 82;
constexpr int kScanDel = 83;
constexpr int kScanF11 = 133;
constexpr int kScanF12 = 134;

// With Shift, Ctrl or Alt a function key is a key of its own: Shift+F1 to Shift+F10 are
// kScanShiftF1 to kScanShiftF1 + 9, and so on; F11 and F12 have their own.
constexpr int kScanShiftF1 = 84;
constexpr int kScanCtrlF1 = 94;
constexpr int kScanAltF1 = 104;
constexpr int kScanShiftF11 = 135;
constexpr int kScanShiftF12 = 136;
constexpr int kScanCtrlF11 = 137;
constexpr int kScanCtrlF12 = 138;
constexpr int kScanAltF11 = 139;
constexpr int kScanAltF12 = 140;
// Ctrl and Alt with a cursor or editing key make other keys too; Shift leaves the key as it is,
// except Del (kScanShiftDel below).
constexpr int kScanCtrlLeft = 115;
constexpr int kScanCtrlRight = 116;
constexpr int kScanCtrlEnd = 117;
constexpr int kScanCtrlPageDown = 118;
constexpr int kScanCtrlHome = 119;
constexpr int kScanCtrlPageUp = 132;
constexpr int kScanCtrlUp = 141;
constexpr int kScanCtrlDown = 145;
constexpr int kScanCtrlIns = 146;
constexpr int kScanCtrlDel = 147;
constexpr int kScanAltHome = 151;
constexpr int kScanAltUp = 152;
constexpr int kScanAltPageUp = 153;
constexpr int kScanAltLeft = 155;
constexpr int kScanAltRight = 157;
constexpr int kScanAltEnd = 159;
constexpr int kScanAltDown = 160;
constexpr int kScanAltPageDown = 161;
constexpr int kScanAltIns = 162;
constexpr int kScanAltDel = 163;
// Alt+6, the PC keyboard's code for it: the copy key where the terminal sends Alt as Esc.
constexpr int kScanAlt6 = 125;
// Shift+Del, the PC's cut key, has no code of its own on a PC keyboard; it gets this one so that
// the grid can tell it from Del. The editors of a cell and a prompt take it as Del.
constexpr int kScanShiftDel = 164;

// An Alt+key, a function key beyond F12 without a code of its own, or an escape sequence the
// terminal backend does not know: it does nothing anywhere.
constexpr int kScanUnknown = 255;

// A paste, where the terminal marks what is pasted: it arrives as this one extended key, and its
// text is then read with ReadPastedCharacter (console/backend.h), never as keys. A place that takes
// no paste lets it pass as an extended key that does nothing, and the paste is dropped.
constexpr int kScanPaste = 254;

// The characters that a key or a paste types into a cell or a prompt.
constexpr bool IsPrintableCharacter(int code) {
  return code >= 32 && code <= 126;
}
