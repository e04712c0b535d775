// What each console backend provides: the keyboard, the system clipboard, the clock and the ways
// the program ends.
// The terminal backend (console/terminal/*.cpp) and the in-memory backend used by the tests
// (console/memory/memory.cpp) both define every procedure here; the build links exactly one of
// them.
#pragma once

#include <cstdint>
#include <string_view>

// Blocking read of one key code (console/keys.h): a typed character beyond ASCII as one code
// from kFirstCharacterBeyondAscii up. The terminal backend first sends the screen to the
// terminal. A break request (Ctrl+C) does not return: it discards pending keys, writes
// "^C" and a line break and ends the program with status 255.
int ReadKey();

// Offers a text to the system clipboard, as its code page 437 glyphs show on the screen. The
// terminal backend sends it with the next screen update as OSC 52, which the terminal takes or
// ignores as its settings say; no terminal answers, so nothing tells which. The in-memory
// backend records it.
void OfferToClipboard(std::string_view glyphs);

// The text of a paste, once ReadKey has delivered kKeyExtended and then kScanPaste
// (console/keys.h): one code at a time, as a typed character gives it (a line break as 13 or 10,
// Esc as 27, the other control characters as their codes, never an extended key or a break
// request), and -1 once the paste has ended. Blocks while the rest of the paste is on its way. No
// byte of a paste is read as a key: the next ReadKey drops whatever of it was not read.
int ReadPastedCharacter();

struct Date {
  std::uint16_t year = 0;
  std::uint16_t month = 0;  // 1-12
  std::uint16_t day = 0;    // 1-31
};

struct TimeOfDay {
  std::uint16_t hour = 0;    // 0-23
  std::uint16_t minute = 0;  // 0-59
};

// Local date and time of day.
Date Today();
TimeOfDay Now();

// The normal end, after the console has been given back: ends with the status.
[[noreturn]] void EndProgram(int status);

// The fatal error report: the console is left as it is (the terminal backend gives the terminal
// back first), the line "Runtime error NNN at PLACE." is written, then the reason on a line of
// its own when there is one (a line the caller has made safe to show), and the program ends
// with the code as its status.
[[noreturn]] void FatalError(int code, std::string_view place, std::string_view reason);
