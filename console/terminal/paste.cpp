/*
 * Chooses the paste-marking sequences once, the entry's own before the standard pair, and keeps
 * them for the two getters.
 */
#include "console/terminal/paste.h"

#include "console/terminal/cursor.h"
#include "console/terminal/entry.h"

namespace {

constexpr const char* kStandardOn = "\033[?2004h";
constexpr const char* kStandardOff = "\033[?2004l";

const char* marking_on = nullptr;
const char* marking_off = nullptr;

}  // namespace

void PreparePasteMarking() {
  marking_on = Capabilities.paste_marking_on;
  marking_off = Capabilities.paste_marking_off;
  // Both are replaced together, so an off sequence from the entry is never paired with the
  // standard on.
  if (marking_on == nullptr && CursorTakesDecscusr()) {
    marking_on = kStandardOn;
    marking_off = kStandardOff;
  }
  if (marking_off == nullptr) marking_on = nullptr;  // never asked without a way to stop it
}

// Also null until PreparePasteMarking has run; OutputCapability sends nothing for null.
const char* PasteMarkingOn() {
  return marking_on;
}

const char* PasteMarkingOff() {
  return marking_off;
}
