#include "console/terminal/input.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>

#include "console/keys.h"
#include "console/terminal/answers.h"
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
// Keys handed out since the last read. A read that brought more than one (a paste, or keys
// that queued up on the way) may have more behind it: before it says that no key waits, the
// key read looks once more.
int keys_since_read = 0;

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
  keys_since_read = 0;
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

// What the bytes waiting start with, once the terminal's answers there are taken out.
enum class Front {
  kKey,         // a whole key, taken
  kNothing,     // no bytes, or an answer whose rest has not come yet (no key can follow first)
  kIncomplete,  // what may grow into a longer key or an awaited answer: wait for the rest
};

// An answer right after a lone ESC at `at` (the Esc key, pressed as the answer came), which
// the decoder would read as Alt with a sequence: a whole one is taken out from behind the ESC,
// which then waits for the Esc delay as before. kIncomplete: one has begun there.
Answer::Status TakeAnswerAfterEscape(std::size_t at) {
  if (input_end - at < 2 || input[at] != kKeyEsc) return Answer::kNone;
  unsigned char* after = input + at + 1;
  const std::size_t length = input_end - at - 1;
  const Answer answer = TakeAnswer(after, length);
  if (answer.status == Answer::kWhole) {
    std::memmove(after, after + answer.length, length - answer.length);
    input_end -= answer.length;
    return Answer::kWhole;
  }
  return ReadAnswer(after, length, false).status;
}

// Takes the answers at the start of the bytes and then the key after them. For kIncomplete,
// rest_wait says how long the rest may take: the Esc delay for a key, up to the answer wait for
// what may be an answer. With delay_passed, a key's start is taken as it stands.
Front TakeFront(bool delay_passed, TerminalKey& key, int& rest_wait) {
  for (;;) {
    const unsigned char* bytes = input + input_start;
    const std::size_t length = input_end - input_start;
    const Answer answer = TakeAnswer(bytes, length);
    if (answer.status == Answer::kWhole) {
      input_start += answer.length;
      continue;
    }
    const Answer::Status after_escape = TakeAnswerAfterEscape(input_start);
    if (after_escape == Answer::kWhole) continue;
    if (after_escape == Answer::kIncomplete) return Front::kNothing;
    if (answer.status == Answer::kIncomplete) {
      if (ReadAnswer(bytes, length, false).status == Answer::kIncomplete) return Front::kNothing;
      const int answer_wait = MillisecondsUntilOverdue();
      rest_wait = answer_wait > EscDelayMilliseconds() ? answer_wait : EscDelayMilliseconds();
      return Front::kIncomplete;
    }
    const Decoded decoded = DecodeKey(bytes, length, delay_passed);
    if (decoded.status == DecodeStatus::kIncomplete) {
      rest_wait = EscDelayMilliseconds();
      return Front::kIncomplete;
    }
    if (decoded.status != DecodeStatus::kKey) return Front::kNothing;
    input_start += decoded.length;
    key = decoded.key;
    ++keys_since_read;
    return Front::kKey;
  }
}

// Takes every whole answer out of the bytes waiting, keeping the keys around them in order.
void TakeOutAnswers() {
  std::size_t from = input_start;
  std::size_t to = input_start;
  while (from < input_end) {
    const Answer answer = TakeAnswer(input + from, input_end - from);
    if (answer.status == Answer::kWhole) {
      from += answer.length;
      continue;
    }
    const Answer::Status after_escape = TakeAnswerAfterEscape(from);
    if (after_escape == Answer::kWhole) continue;
    if (answer.status == Answer::kIncomplete || after_escape == Answer::kIncomplete) break;
    const Decoded decoded = DecodeKey(input + from, input_end - from, false);
    if (decoded.status != DecodeStatus::kKey) break;
    std::memmove(input + to, input + from, decoded.length);
    to += decoded.length;
    from += decoded.length;
  }
  std::memmove(input + to, input + from, input_end - from);
  input_end = to + (input_end - from);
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
  keys_since_read = 0;
  tcflush(STDIN_FILENO, TCIFLUSH);
}

void AwaitAnswers() {
  TakeOutAnswers();
  while (Answers() == AnswerState::kAwaited) {
    const Waited waited = WaitForInput(MillisecondsUntilOverdue());
    if (waited == Waited::kGone || waited == Waited::kNothing) return;
    TakeOutAnswers();
  }
}

Input NextInput(int milliseconds) {
  bool waited = false;
  for (;;) {
    if (pending_scan_code >= 0) {
      const int scan = pending_scan_code;
      pending_scan_code = -1;
      return Input{InputEvent::kKey, scan};
    }
    if (!TerminalFitsScreen()) {
      // Keys wait until the window is large enough; Ctrl+C and the suspend key still act.
      if (milliseconds == 0) return Input{InputEvent::kNone};
      const Waited event = WaitForInput(-1);
      if (IsEvent(event)) return Reported(event);
      continue;
    }
    TerminalKey key;
    Input result;
    int rest_wait = 0;
    const Front front = TakeFront(false, key, rest_wait);
    if (front == Front::kKey) {
      if (InputOf(key, result)) return result;
      continue;
    }
    if (front == Front::kIncomplete) {
      // Wait for the rest of the key or answer, then take what is there.
      const Waited rest = WaitForInput(rest_wait);
      if (IsEvent(rest)) return Reported(rest);
      if (rest == Waited::kNothing && TakeFront(true, key, rest_wait) == Front::kKey &&
          InputOf(key, result))
        return result;
      continue;
    }
    if (keys_since_read > 1) {
      keys_since_read = 0;
      const Waited more = WaitForInput(0);
      if (IsEvent(more)) return Reported(more);
      if (more == Waited::kInput) continue;
    }
    if (waited || milliseconds == 0) return Input{InputEvent::kNone};
    const Waited arrived = WaitForInput(milliseconds);
    waited = true;
    if (IsEvent(arrived)) return Reported(arrived);
    if (arrived == Waited::kNothing) return Input{InputEvent::kNone};
  }
}
