#include "console/terminal/input.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>

#include "console/keys.h"
#include "console/terminal/clock.h"
#include "console/terminal/decoder.h"
#include "console/terminal/key_tables.h"
#include "console/terminal/render.h"
#include "console/terminal/signals.h"

namespace {

// Bytes read but not yet decoded. While the window is too small keys wait here; once it is
// full, further keys are dropped.
constexpr std::size_t kInputSize = 65536;
unsigned char input[kInputSize];
std::size_t input_start = 0;
std::size_t input_end = 0;

int pending_scan_code = -1;  // the second half of an extended key
unsigned char suspend_byte = 0;

// What a wait or a read found. Everything but kInput and kNothing goes back to the caller.
enum class Waited { kInput, kNothing, kSignal, kBreak, kSuspend, kGone };

bool IsEvent(Waited waited) {
  return waited != Waited::kInput && waited != Waited::kNothing;
}

Input Reported(Waited waited) {
  switch (waited) {
    case Waited::kBreak: return Input{InputEvent::kBreak};
    case Waited::kSuspend: return Input{InputEvent::kSuspend};
    case Waited::kGone: return Input{InputEvent::kGone};
    default: return Input{InputEvent::kSignal};
  }
}

std::size_t MakeRoom() {
  if (input_start > 0) {
    std::memmove(input, input + input_start, input_end - input_start);
    input_end -= input_start;
    input_start = 0;
  }
  return kInputSize - input_end;
}

// Takes every suspend byte out of the bytes; true when there was one.
bool TakeOutSuspendBytes(unsigned char* bytes, std::size_t& count) {
  if (suspend_byte == 0 || std::memchr(bytes, suspend_byte, count) == nullptr) return false;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < count; ++i)
    if (bytes[i] != suspend_byte) bytes[kept++] = bytes[i];
  count = kept;
  return true;
}

// Reads what has arrived. Ctrl+C and the suspend key act at once, whatever waits before them.
Waited TakeInput() {
  unsigned char dropped[4096];
  const std::size_t room = MakeRoom();
  unsigned char* into = room > 0 ? input + input_end : dropped;
  const ssize_t count = read(STDIN_FILENO, into, room > 0 ? room : sizeof dropped);
  if (count == 0 || (count < 0 && errno != EINTR && errno != EAGAIN)) return Waited::kGone;
  if (count < 0) return errno == EINTR ? Waited::kSignal : Waited::kNothing;
  std::size_t length = static_cast<std::size_t>(count);
  if (std::memchr(into, kCtrlC, length) != nullptr) return Waited::kBreak;
  const bool suspend = TakeOutSuspendBytes(into, length);
  if (room > 0) input_end += length;
  return suspend ? Waited::kSuspend : Waited::kInput;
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
  if ((terminal.revents & POLLIN) == 0) return Waited::kGone;  // hung up, or no terminal any more
  return TakeInput();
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

// What to hand out for a key; false for a key that is dropped.
bool InputOf(TerminalKey key, Input& result) {
  switch (key.meaning) {
    case KeyMeaning::kNothing: return false;
    case KeyMeaning::kBreak: result = Input{InputEvent::kBreak}; return true;
    case KeyMeaning::kCode: result = Input{InputEvent::kKey, key.code}; return true;
    case KeyMeaning::kExtended:
      pending_scan_code = key.code;
      result = Input{InputEvent::kKey, kKeyExtended};
      return true;
  }
  return false;
}

}  // namespace

void SetSuspendByte(unsigned char byte) {
  suspend_byte = byte;
}

void DiscardTypedKeys() {
  input_start = input_end = 0;
  pending_scan_code = -1;
  tcflush(STDIN_FILENO, TCIFLUSH);
}

Input NextInput() {
  for (;;) {
    if (pending_scan_code >= 0) {
      const int scan = pending_scan_code;
      pending_scan_code = -1;
      return Input{InputEvent::kKey, scan};
    }
    if (!TerminalFitsScreen()) {
      // Keys wait until the window is large enough; Ctrl+C and the suspend key still act.
      const Waited waited = WaitForInput(-1);
      if (IsEvent(waited)) return Reported(waited);
      continue;
    }
    TerminalKey key;
    bool incomplete = false;
    Input result;
    if (TakeKey(false, key, incomplete)) {
      if (InputOf(key, result)) return result;
      continue;
    }
    const Waited meanwhile = WaitForInput(0);
    if (IsEvent(meanwhile)) return Reported(meanwhile);
    if (meanwhile == Waited::kInput) continue;  // more had arrived meanwhile
    if (incomplete) {
      // The start of a longer key: wait the Esc delay for the rest, then take what is there.
      const Waited rest = WaitForInput(EscDelayMilliseconds());
      if (IsEvent(rest)) return Reported(rest);
      if (rest == Waited::kNothing && TakeKey(true, key, incomplete) && InputOf(key, result))
        return result;
      continue;
    }
    SendScreenUpdate();  // no key waits: now the screen goes out
    const Waited waited = WaitForInput(-1);
    if (IsEvent(waited)) return Reported(waited);
  }
}
