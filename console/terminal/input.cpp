#include "console/terminal/input.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>

#include "console/keys.h"
#include "console/terminal/answers.h"
#include "console/terminal/clock.h"
#include "console/terminal/decoder.h"
#include "console/terminal/key_tables.h"
#include "console/terminal/shadow.h"
#include "console/terminal/signals.h"

namespace {

// Bytes read but not yet decoded; once it is full, further bytes are dropped.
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

// The paste marks over the bytes as they are read, so that what is pasted is never taken for
// Ctrl+C or the suspend key; and whether the decoding stands inside a paste, whose text is
// handed out by NextPastedInput or skipped.
PasteWatch read_watch;
bool paste_open = false;
// Keys were dropped while the window was too small, not yet reported.
bool keys_dropped = false;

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

// The typed Ctrl+C and suspend bytes among the bytes just read.
struct TypedSignals {
  bool break_typed = false;
  bool suspend_typed = false;
};

// How many of the bytes are a paste's text before its next Esc: the watch would pass over them
// unchanged. 0 outside a paste, and while a mark is being matched.
std::size_t PastedTextBeforeEsc(const unsigned char* bytes, std::size_t count) {
  if (!read_watch.inside || read_watch.matched != 0) return 0;
  const void* escape = std::memchr(bytes, kKeyEsc, count);
  if (escape == nullptr) return count;
  return static_cast<std::size_t>(static_cast<const unsigned char*>(escape) - bytes);
}

// Follows the paste marks over the bytes just read; takes the suspend bytes typed outside a paste
// out of them and says whether Ctrl+C was typed there. Inside a paste both are text. A paste's
// text up to its next Esc is passed over in one step, so a long paste costs little here.
TypedSignals TakeOutTypedSignals(unsigned char* bytes, std::size_t& count) {
  TypedSignals found;
  std::size_t kept = 0;
  std::size_t i = 0;
  while (i < count) {
    const std::size_t text = PastedTextBeforeEsc(bytes + i, count - i);
    if (text > 0) {
      std::memmove(bytes + kept, bytes + i, text);
      kept += text;
      i += text;
      continue;
    }
    const unsigned char byte = bytes[i++];
    const bool typed = WatchPasteByte(read_watch, byte);
    if (typed && byte == kCtrlC) found.break_typed = true;
    if (typed && suspend_byte != 0 && byte == suspend_byte) {
      found.suspend_typed = true;
      continue;
    }
    bytes[kept++] = byte;
  }
  count = kept;
  return found;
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
  const TypedSignals typed = TakeOutTypedSignals(into, length);
  if (typed.break_typed) return Waited::kBreak;
  if (room > 0) input_end += length;
  return typed.suspend_typed ? Waited::kSuspend : Waited::kInput;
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

// What starts at a place of the bytes once the whole answers there are taken out: how an
// answer stands there (TakeAnswer), and how one stands right after a lone ESC there.
struct AnswersLeft {
  Answer::Status at_start;
  Answer::Status after_escape;
};

// Takes the whole answers at `at` out of the way: those that start there, past which `at`
// moves, and those right after a lone ESC there, which leave the buffer.
AnswersLeft TakeAnswersAt(std::size_t& at) {
  for (;;) {
    const Answer answer = TakeAnswer(input + at, input_end - at);
    if (answer.status == Answer::kWhole) {
      at += answer.length;
      continue;
    }
    const Answer::Status after_escape = TakeAnswerAfterEscape(at);
    if (after_escape != Answer::kWhole) return AnswersLeft{answer.status, after_escape};
  }
}

// Takes the answers at the start of the bytes and then the key after them. For kIncomplete,
// rest_wait says how long the rest may take: the Esc delay for a key, up to the answer wait for
// what may be an answer. With delay_passed, a key's start is taken as it stands.
Front TakeFront(bool delay_passed, TerminalKey& key, int& rest_wait) {
  const AnswersLeft left = TakeAnswersAt(input_start);
  if (left.after_escape == Answer::kIncomplete) return Front::kNothing;
  const unsigned char* bytes = input + input_start;
  const std::size_t length = input_end - input_start;
  if (left.at_start == Answer::kIncomplete) {
    if (ReadAnswer(bytes, length, false).status == Answer::kIncomplete) return Front::kNothing;
    rest_wait = std::max(MillisecondsUntilOverdue(), EscDelayMilliseconds());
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

// Takes every whole answer out of the bytes waiting, keeping the keys around them in order.
void TakeOutAnswers() {
  std::size_t from = input_start;
  std::size_t to = input_start;
  while (from < input_end) {
    const AnswersLeft left = TakeAnswersAt(from);
    if (left.at_start == Answer::kIncomplete || left.after_escape == Answer::kIncomplete) break;
    const Decoded decoded = DecodeKey(input + from, input_end - from, false);
    if (decoded.status != DecodeStatus::kKey) break;
    std::memmove(input + to, input + from, decoded.length);
    to += decoded.length;
    from += decoded.length;
  }
  std::memmove(input + to, input + from, input_end - from);
  input_end = to + (input_end - from);
}

// What to hand out for a key; false for a key that is dropped. While the window is too small
// every key and paste is dropped; Ctrl+C and Ctrl+L still act.
bool InputOf(TerminalKey key, Input& result) {
  const bool shown = TerminalFitsScreen();  // false while the notice shows
  switch (key.meaning) {
    case KeyMeaning::kNothing:
    case KeyMeaning::kPasteEnd: return false;  // an end mark without a start
    case KeyMeaning::kBreak: result = Input{InputEvent::kBreak}; return true;
    case KeyMeaning::kRepaint: result = Input{InputEvent::kRepaint}; return true;
    case KeyMeaning::kPasteStart:
      paste_open = true;  // its text is handed out, or skipped when nobody reads it
      if (shown) pending_scan_code = kScanPaste;
      break;
    case KeyMeaning::kExtended:
      if (shown) pending_scan_code = key.code;
      break;
    case KeyMeaning::kCode: break;
  }
  if (!shown) {
    keys_dropped = true;
    return false;
  }
  const bool extended = key.meaning != KeyMeaning::kCode;
  result = Input{InputEvent::kKey, extended ? kKeyExtended : key.code};
  return true;
}

// The next piece of the paste's text from the bytes waiting; false when they hold no whole one.
// The end mark closes the paste.
bool TakePasted(TerminalKey& piece) {
  const Decoded decoded = DecodePasted(input + input_start, input_end - input_start);
  if (decoded.status != DecodeStatus::kKey) return false;
  input_start += decoded.length;
  if (decoded.key.meaning == KeyMeaning::kPasteEnd) paste_open = false;
  piece = decoded.key;
  return true;
}

// Passes over the rest of an open paste that nobody reads; false when it needs more bytes.
bool SkipPastedText() {
  TerminalKey piece;
  while (paste_open)
    if (!TakePasted(piece)) return false;
  return true;
}

// NextInput's own wait, at most once a call: up to the milliseconds for the terminal to send
// something. False when nothing more is to be read now, with what to report: kNone when the
// call was not to wait, has waited already or the time is up, or what ended the wait.
bool WaitOnce(int milliseconds, bool& waited, Input& report) {
  report = Input{InputEvent::kNone};
  if (waited || milliseconds == 0) return false;
  waited = true;
  const Waited arrived = WaitForInput(milliseconds);
  if (IsEvent(arrived)) report = Reported(arrived);
  return arrived == Waited::kInput;
}

}  // namespace

void SetSuspendByte(unsigned char byte) {
  suspend_byte = byte;
}

void DiscardTypedKeys() {
  input_start = input_end = 0;
  pending_scan_code = -1;
  read_watch = PasteWatch{};
  paste_open = false;
  keys_dropped = false;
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
    Input result;
    if (!SkipPastedText()) {
      // The rest of a paste nobody reads is on its way: wait for it as for a key.
      if (!WaitOnce(milliseconds, waited, result)) return result;
      continue;
    }
    TerminalKey key;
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
    if (keys_dropped) {
      keys_dropped = false;
      return Input{InputEvent::kDropped};
    }
    if (!WaitOnce(milliseconds, waited, result)) return result;
  }
}

Input NextPastedInput() {
  while (paste_open) {
    TerminalKey piece;
    if (TakePasted(piece)) {
      if (piece.meaning == KeyMeaning::kCode) return Input{InputEvent::kKey, piece.code};
      continue;
    }
    const Waited waited = WaitForInput(-1);
    if (IsEvent(waited)) return Reported(waited);
  }
  return Input{InputEvent::kPasteEnd};
}
