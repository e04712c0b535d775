#include "console/terminal/input.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>

#include "console/backend.h"
#include "console/keys.h"
#include "console/terminal/clock.h"
#include "console/terminal/decoder.h"
#include "console/terminal/life.h"
#include "console/terminal/render.h"
#include "console/terminal/signals.h"

namespace {

constexpr int kCtrlC = 3;

// Bytes read but not yet decoded. While the window is too small keys wait here; once it is
// full, further keys are dropped.
constexpr std::size_t kInputSize = 65536;
unsigned char input[kInputSize];
std::size_t input_start = 0;
std::size_t input_end = 0;

int pending_scan_code = -1;  // the second half of an extended key

enum class Waited { kInput, kNothing, kSignal };

[[noreturn]] void TerminalGone() {
  LeaveOnSignal(SIGHUP);
}

std::size_t MakeRoom() {
  if (input_start > 0) {
    std::memmove(input, input + input_start, input_end - input_start);
    input_end -= input_start;
    input_start = 0;
  }
  return kInputSize - input_end;
}

// Reads what has arrived. Ctrl+C acts at once, whatever waits before it.
void TakeInput() {
  unsigned char dropped[4096];
  const std::size_t room = MakeRoom();
  unsigned char* into = room > 0 ? input + input_end : dropped;
  const ssize_t count = read(STDIN_FILENO, into, room > 0 ? room : sizeof dropped);
  if (count == 0 || (count < 0 && errno != EINTR && errno != EAGAIN)) TerminalGone();
  if (count <= 0) return;
  if (std::memchr(into, kCtrlC, static_cast<std::size_t>(count)) != nullptr) BreakRequest();
  if (room > 0) input_end += static_cast<std::size_t>(count);
}

// Waits up to the time for the terminal to send something (-1: as long as it takes) and
// takes it in. A deferred signal ends the wait early.
Waited WaitForInput(int milliseconds) {
  pollfd terminal{STDIN_FILENO, POLLIN, 0};
  timespec timeout{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  const int ready =
      ppoll(&terminal, 1, milliseconds < 0 ? nullptr : &timeout, &WaitingSignalMask());
  if (ready < 0) return Waited::kSignal;
  if (ready == 0) return Waited::kNothing;
  if ((terminal.revents & POLLIN) == 0) TerminalGone();  // hung up, or no terminal any more
  TakeInput();
  return Waited::kInput;
}

void ActOnSignals() {
  if (BreakSignalled) BreakRequest();
  if (StopSignalled) SuspendProgram();
  if (ContinueSignalled) RetakeTerminal();
  if (ResizeSignalled) FollowNewSize();
}

// The next decoded key, or false when the bytes waiting make no whole key yet.
bool TakeKey(bool delay_passed, TerminalKey& key, bool& incomplete) {
  const Decoded decoded = DecodeKey(input + input_start, input_end - input_start, delay_passed);
  incomplete = decoded.status == DecodeStatus::kIncomplete;
  if (decoded.status != DecodeStatus::kKey) return false;
  input_start += decoded.length;
  key = decoded.key;
  return true;
}

// The code to hand out for a key; false for a key that is dropped.
bool CodeOf(TerminalKey key, int& code) {
  switch (key.meaning) {
    case KeyMeaning::kNothing: return false;
    case KeyMeaning::kBreak: BreakRequest();
    case KeyMeaning::kCode: code = key.code; return true;
    case KeyMeaning::kExtended:
      pending_scan_code = key.code;
      code = kKeyExtended;
      return true;
  }
  return false;
}

}  // namespace

void DiscardTypedKeys() {
  input_start = input_end = 0;
  pending_scan_code = -1;
  tcflush(STDIN_FILENO, TCIFLUSH);
}

int ReadKey() {
  for (;;) {
    ActOnSignals();
    if (pending_scan_code >= 0) {
      const int scan = pending_scan_code;
      pending_scan_code = -1;
      return scan;
    }
    if (!TerminalFitsScreen()) {
      WaitForInput(-1);  // keys wait until the window is large enough; Ctrl+C still acts
      continue;
    }
    TerminalKey key;
    bool incomplete = false;
    int code = 0;
    if (TakeKey(false, key, incomplete)) {
      if (CodeOf(key, code)) return code;
      continue;
    }
    if (WaitForInput(0) != Waited::kNothing) continue;  // more had arrived meanwhile
    if (incomplete) {
      // The start of a longer key: wait the Esc delay for the rest, then take what is there.
      if (WaitForInput(EscDelayMilliseconds()) == Waited::kNothing &&
          TakeKey(true, key, incomplete) && CodeOf(key, code))
        return code;
      continue;
    }
    SendScreenUpdate();  // no key waits: now the screen goes out
    WaitForInput(-1);
  }
}
