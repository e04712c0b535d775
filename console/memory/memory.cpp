// The in-memory console backend used by the tests.
#include "console/memory/memory.h"

#include "console/keys.h"
#include "console/services/report.h"

namespace {

std::vector<int> script;
// Stays at or below script.size(), which keeps the subtraction in KeysPending from wrapping.
std::size_t next_key = 0;
Date clock_date;
TimeOfDay clock_time;
std::function<void(int)> before_key;
std::vector<std::string> clipboard_offers;
// A paste's start was read: its scan code comes next, and after that its codes.
bool paste_scan_pending = false;
// Set once kScanPaste is delivered, cleared when the paste's end is read or ReadKey drops the
// rest.
bool paste_open = false;

[[noreturn]] void EndRun(int status, std::string message, bool exhausted = false) {
  throw ProgramEnded{status, std::move(message), exhausted};
}

}  // namespace

void StartMemoryConsole(const MemoryConsoleSetup& setup) {
  ResetScreen(setup.text_mode, setup.video_mode);
  ClearExitNotes();
  script.clear();
  next_key = 0;
  clock_date = setup.date;
  clock_time = setup.time;
  before_key = nullptr;
  clipboard_offers.clear();
  paste_scan_pending = false;
  paste_open = false;
}

void QueueKeys(const std::vector<int>& keys) {
  script.insert(script.end(), keys.begin(), keys.end());
}
// Counts script entries, not keystrokes: paste markers, pasted codes and entries discarded by a
// break are included.
int KeysRead() {
  return static_cast<int>(next_key);
}
int KeysPending() {
  return static_cast<int>(script.size() - next_key);
}

const std::vector<std::string>& ClipboardOffers() {
  return clipboard_offers;
}

void OfferToClipboard(std::string_view glyphs) {
  clipboard_offers.emplace_back(glyphs);
}

void SetClock(Date date, TimeOfDay time) {
  clock_date = date;
  clock_time = time;
}

void SetBeforeKeyHook(std::function<void(int keys_read)> hook) {
  before_key = std::move(hook);
}

namespace {

// Drops what is left of an open paste, up to and with its end.
void SkipRestOfPaste() {
  // Without an end entry in the script, all that remains of it is dropped.
  while (paste_open && next_key < script.size())
    if (script[next_key++] == kScriptPasteEnd) paste_open = false;
  paste_open = false;
}

}  // namespace

// With the script -2, 97, 98, -3, 13, the first two calls return 0 and 254. ReadPastedCharacter
// then gives 97, 98 and -1, and the next call here returns 13. If only 97 was taken, this call
// skips 98 and -3 first and still returns 13.
int ReadKey() {
  if (!paste_scan_pending) SkipRestOfPaste();
  // Runs before the script's length is checked, so keys queued by the hook can still serve this
  // read.
  if (before_key) before_key(static_cast<int>(next_key));
  if (paste_scan_pending) {
    paste_scan_pending = false;
    paste_open = true;
    return kScanPaste;
  }
  if (next_key >= script.size()) EndRun(-1, "key script exhausted", true);
  const int key = script[next_key++];
  if (key == kScriptPasteStart) {
    paste_scan_pending = true;
    return kKeyExtended;
  }
  if (key == kScriptBreak) {
    next_key = script.size();  // pending keys are discarded
    WriteText("^C\r\n");
    EndRun(255, "^C");
  }
  return key;
}

int ReadPastedCharacter() {
  // A script that runs out inside a paste also reads as its end; paste_open then stays set until
  // the next ReadKey.
  if (!paste_open || next_key >= script.size()) return -1;
  const int code = script[next_key++];
  if (code == kScriptPasteEnd) {
    paste_open = false;
    return -1;
  }
  return code;
}

Date Today() {
  return clock_date;
}
TimeOfDay Now() {
  return clock_time;
}

void EndProgram(int status) {
  EndRun(status, "");
}

void FatalError(int code, std::string_view place, std::string_view reason) {
  const ReportText line = FatalErrorLine(code, place);
  WriteText(TextView(line));
  WriteText("\r\n");
  // The texts are copied into the exception because line is destroyed as the stack unwinds. The
  // reason is only carried along, not drawn on the screen.
  throw ProgramEnded{code, std::string(TextView(line)), false, std::string(reason)};
}
