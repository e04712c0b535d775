#include "console/terminal/restore.h"

#include <unistd.h>

#include <csignal>

#include "console/terminal/cursor.h"
#include "console/terminal/entry.h"
#include "console/terminal/output.h"
#include "console/terminal/paste.h"

namespace {

termios start_modes;
bool start_modes_known = false;
volatile std::sig_atomic_t terminal_taken = 0;

// Written by PrepareRestore, read by RestoreTerminalNow. A sequence that does not fit is left
// out whole.
Text<512> restore_sequence;

void AddToRestore(const char* capability) {
  AppendWhole(restore_sequence, TextView(Expand(capability)));
}

}  // namespace

bool ReadStartModes() {
  if (!start_modes_known) start_modes_known = tcgetattr(STDIN_FILENO, &start_modes) == 0;
  return start_modes_known;
}

const termios& StartModes() {
  return start_modes;
}

void PrepareRestore() {
  AddToRestore(Capabilities.line_drawing_off);
  AddToRestore(Capabilities.attributes_off);
  AddToRestore(Capabilities.cursor_shown);
  AddToRestore(PasteMarkingOff());
  AddToRestore(Capabilities.keypad_off);
  // Without an alternate screen (the Linux console) the shell gets a clean screen back.
  if (Capabilities.alternate_screen_off == nullptr) AddToRestore(Capabilities.clear);
  AddToRestore(Capabilities.alternate_screen_off);
}

void NoteTerminalTaken() {
  terminal_taken = 1;
}

void RestoreTerminalNow() {
  if (!terminal_taken) return;
  if (CursorStyleChanged) {
    const std::string_view style_reset = TextView(CursorStyleReset());
    WriteToTerminal(style_reset.data(), style_reset.size());
  }
  const std::string_view restore = TextView(restore_sequence);
  WriteToTerminal(restore.data(), restore.size());
  if (start_modes_known) tcsetattr(STDIN_FILENO, TCSANOW, &start_modes);
  terminal_taken = 0;
}
