#include "console/terminal/answers.h"

#include "console/terminal/clock.h"
#include "console/terminal/entry.h"
#include "console/terminal/output.h"

volatile std::sig_atomic_t AnsweredCursorStyle = -1;

namespace {

constexpr unsigned char kEsc = 0x1B;
// The longest answer taken whole; what runs on past it without an end is dropped there.
constexpr std::size_t kLongestAnswer = 256;

// DECRQSS for DECSCUSR: what is the cursor's style? The answer is "ESC P 1 $ r Ps SP q ESC \",
// or "ESC P 0 $ r ESC \" from a terminal that does not know the request.
constexpr char kCursorStyleRequest[] = "\033P$q q\033\\";

// Written by AskForIdentification, AskForCursorStyle and TakeAnswer (through Note); read by
// them, TerminalAnswers, Answers and MillisecondsUntilOverdue.
struct Requests {
  int sent = 0;      // identification requests
  int answered = 0;  // their answers so far; they come in the order of the requests
  long long newest_sent_at = 0;
  bool cursor_style_asked = false;
};

Requests requests;

Answer Whole(std::size_t length, AnswerKind kind, int style = -1) {
  return Answer{Answer::kWhole, length, kind, style};
}

Answer Incomplete() {
  return Answer{Answer::kIncomplete, 0, AnswerKind::kOther, -1};
}

Answer IncompleteWhenAwaited(bool awaited) {
  return awaited ? Incomplete() : Answer{};
}

bool IsParameterOrIntermediate(unsigned char byte) {
  return byte >= 0x20 && byte <= 0x3F;
}

bool IsFinal(unsigned char byte) {
  return byte >= 0x40 && byte <= 0x7E;
}

// "ESC [ ?" or "ESC [ >", parameters and intermediates, a final byte. A control byte or
// anything else ends it there, broken off. Pre: bytes[0..2] are ESC, "[" and the marker.
Answer ControlSequenceAnswer(const unsigned char* bytes, std::size_t length) {
  for (std::size_t i = 3; i < length; ++i) {
    const unsigned char byte = bytes[i];
    if (IsFinal(byte)) {
      const bool identification = bytes[2] == '?' && byte == 'c';
      return Whole(i + 1, identification ? AnswerKind::kIdentification : AnswerKind::kOther);
    }
    if (!IsParameterOrIntermediate(byte)) return Whole(i, AnswerKind::kOther);
    if (i + 1 == kLongestAnswer) return Whole(i + 1, AnswerKind::kOther);
  }
  return Incomplete();
}

// The style in the text of a valid DECRQSS answer: "Ps SP q", Ps 0 to 6 (none is 0); -1 when
// the text is the answer to some other request.
int CursorStyleIn(const unsigned char* text, std::size_t length) {
  if (length < 2 || text[length - 2] != ' ' || text[length - 1] != 'q') return -1;
  int style = 0;
  for (std::size_t i = 0; i + 2 < length; ++i) {
    if (text[i] < '0' || text[i] > '9') return -1;
    style = style * 10 + (text[i] - '0');
    if (style > 6) return -1;
  }
  return style;
}

// "ESC P d $ r", a text, "ESC \". A control byte other than the ESC of the end breaks it off.
// Pre: bytes[0..4] are that start, d being 1 for a request the terminal knew and 0 otherwise.
Answer StatusStringAnswer(const unsigned char* bytes, std::size_t length) {
  for (std::size_t i = 5; i < length; ++i) {
    const unsigned char byte = bytes[i];
    if (byte == kEsc) {
      if (i + 1 == length) return Incomplete();
      if (bytes[i + 1] != '\\') return Whole(i, AnswerKind::kOther);
      const int style = bytes[2] == '1' ? CursorStyleIn(bytes + 5, i - 5) : -1;
      return style >= 0 ? Whole(i + 2, AnswerKind::kCursorStyle, style)
                        : Whole(i + 2, AnswerKind::kOther);
    }
    if (byte < 0x20 || byte == 0x7F) return Whole(i, AnswerKind::kOther);
    if (i + 1 == kLongestAnswer) return Whole(i + 1, AnswerKind::kOther);
  }
  return Incomplete();
}

// Pre: bytes[0..1] are ESC P. Alt+P sends these two, so only "ESC P 0 $ r" or "ESC P 1 $ r"
// makes an answer.
Answer DeviceControlAnswer(const unsigned char* bytes, std::size_t length, bool awaited) {
  constexpr char kStart[] = "\033P?$r";  // "?": 0 or 1
  for (std::size_t i = 2; i < sizeof kStart - 1; ++i) {
    if (i == length) return IncompleteWhenAwaited(awaited);
    const bool fits = kStart[i] == '?' ? bytes[i] == '0' || bytes[i] == '1'
                                       : bytes[i] == static_cast<unsigned char>(kStart[i]);
    if (!fits) return Answer{};
  }
  return StatusStringAnswer(bytes, length);
}

void Note(const Answer& answer) {
  if (answer.kind == AnswerKind::kIdentification && requests.answered < requests.sent)
    ++requests.answered;
  if (answer.kind == AnswerKind::kCursorStyle) AnsweredCursorStyle = answer.style;
}

}  // namespace

bool CanAskForIdentification() {
  return Capabilities.identification_request != nullptr;
}

void AskForIdentification() {
  OutputCapability(Capabilities.identification_request);
  ++requests.sent;
  requests.newest_sent_at = MonotonicMilliseconds();
}

void AskForCursorStyle() {
  if (requests.cursor_style_asked || !CanAskForIdentification()) return;
  requests.cursor_style_asked = true;
  Output(kCursorStyleRequest, sizeof kCursorStyleRequest - 1);
  AskForIdentification();
}

bool TerminalAnswers() {
  return requests.answered > 0;
}

AnswerState Answers() {
  if (requests.answered >= requests.sent) return AnswerState::kNone;
  return MillisecondsUntilOverdue() > 0 ? AnswerState::kAwaited : AnswerState::kOverdue;
}

int MillisecondsUntilOverdue() {
  if (requests.answered >= requests.sent || !TerminalAnswers()) return 0;
  const long long left =
      requests.newest_sent_at + kAnswerWaitMilliseconds - MonotonicMilliseconds();
  return left > 0 ? static_cast<int>(left) : 0;
}

Answer ReadAnswer(const unsigned char* bytes, std::size_t length, bool awaited) {
  if (length == 0 || bytes[0] != kEsc) return Answer{};
  if (length == 1) return IncompleteWhenAwaited(awaited);
  if (bytes[1] == 'P') return DeviceControlAnswer(bytes, length, awaited);
  if (bytes[1] != '[') return Answer{};
  if (length == 2) return IncompleteWhenAwaited(awaited);
  if (bytes[2] == '?' || bytes[2] == '>') return ControlSequenceAnswer(bytes, length);
  return Answer{};
}

Answer TakeAnswer(const unsigned char* bytes, std::size_t length) {
  if (length == 0 || bytes[0] != kEsc) return Answer{};  // the keys' way, without the clock
  const Answer answer = ReadAnswer(bytes, length, Answers() == AnswerState::kAwaited);
  if (answer.status == Answer::kWhole) Note(answer);
  return answer;
}
