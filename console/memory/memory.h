// Control of the in-memory console backend, for tests: a script of keys, a clock the test sets,
// the modes the console starts in, and the way the program ended.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "console/backend.h"
#include "console/screen.h"

// A key that the script delivers as a break request (Ctrl+C on a terminal).
constexpr int kScriptBreak = -1;
// The entries around a paste in the script: kScriptPasteStart, the paste's codes, then
// kScriptPasteEnd (Paste() in tests/support/keys.h writes them). ReadKey delivers the start as
// kKeyExtended and kScanPaste, and ReadPastedCharacter the codes after it; a key read before the
// end drops the rest, as on a terminal.
constexpr int kScriptPasteStart = -2;
constexpr int kScriptPasteEnd = -3;

// How a run of the program ended. EndProgram, FatalError and a break request throw it, so a
// test can run the program in its own process.
struct ProgramEnded {
  int status = 0;
  std::string message;            // the fatal error line, or "^C" for a break
  bool script_exhausted = false;  // a key was read after the last scripted key
  std::string reason = {};        // the line after the fatal error line, or empty
};

struct MemoryConsoleSetup {
  TextMode text_mode = kColourText80x25;
  int video_mode = kColourVideoMode;
  Date date{2024, 2, 1};
  TimeOfDay time{11, 30};
};

// Resets the screen and the script. Call before each run.
void StartMemoryConsole(const MemoryConsoleSetup& setup = {});

// Keys the next ReadKey calls deliver, in order (extended keys as 0 and the scan code).
void QueueKeys(const std::vector<int>& keys);
// How many scripted keys have been read, and how many remain.
int KeysRead();
int KeysPending();

// The texts offered to the clipboard since the start, oldest first.
const std::vector<std::string>& ClipboardOffers();

// Changes the clock for the following reads.
void SetClock(Date date, TimeOfDay time);

// Called before each key is handed out, with the number of keys read so far; lets a test change
// files or the clock between two keys. Cleared by StartMemoryConsole.
void SetBeforeKeyHook(std::function<void(int keys_read)> hook);
