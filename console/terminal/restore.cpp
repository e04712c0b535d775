#include "console/terminal/restore.h"

#include <unistd.h>

#include <csignal>
#include <cstring>

#include "console/terminal/cursor.h"
#include "console/terminal/entry.h"
#include "console/terminal/output.h"
#include "console/terminal/paste.h"

namespace {

termios start_modes;
bool start_modes_known = false;
volatile std::sig_atomic_t terminal_taken = 0;

char restore_sequence[512];
std::size_t restore_length = 0;

void AddToRestore(const char* capability) {
  const Bytes bytes = Expand(capability);
  if (bytes.length > sizeof restore_sequence - restore_length) return;
  std::memcpy(restore_sequence + restore_length, bytes.data, bytes.length);
  restore_length += bytes.length;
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
    const Bytes& style_reset = CursorStyleReset();
    WriteToTerminal(style_reset.data, style_reset.length);
  }
  WriteToTerminal(restore_sequence, restore_length);
  if (start_modes_known) tcsetattr(STDIN_FILENO, TCSANOW, &start_modes);
  terminal_taken = 0;
}
