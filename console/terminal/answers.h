// What the program asks the terminal, and the terminal's answers taken out of what it sends.
//
// Two requests go out, both appended to the output of an update:
//   - the terminal's identification (Primary Device Attributes, the entry's u9: "ESC [ c" in the
//     VT100 family), which a terminal answers only once it has taken all that was sent before
//     it: its answer says the terminal has caught up with the screen (the frame pacing of
//     console/terminal/life.cpp);
//   - the cursor's style (DECRQSS for DECSCUSR, "ESC P $ q SP q ESC \"), asked before the program
//     first gives the cursor a style of its own, so that the user's comes back at the end
//     (console/terminal/cursor.h). An identification request follows it: where the terminal
//     answers that one first, no answer about the style is coming.
//
// The answers arrive among the keys: whole or split across reads, several at once, late, after
// the program stopped waiting for them. The key read hands the bytes at the start of what it
// holds here before the key decoder, so that no answer ever reaches the program as a key:
//   - "ESC [ ?" or "ESC [ >" up to the final byte (no key sends either), the identification's
//     answer "ESC [ ? ... c" among them;
//   - "ESC P 0 $ r" or "ESC P 1 $ r" up to "ESC \" (DECRQSS's answers).
// While a request is awaited, a lone ESC, "ESC [" or the start of "ESC P 1 $ r" at the end of
// what has arrived may be an answer's start: the key read waits for the rest up to the answer
// wait instead of the Esc delay.
//
// The program asks for the identification once as it takes the terminal, to learn whether the
// terminal answers at all. Only a terminal that has answered one is ever waited for: from one
// that never has (or has not yet) nothing is awaited, and the program behaves as if it had not
// asked. A request from one that has answered is awaited for at most kAnswerWaitMilliseconds;
// after that it is overdue. Answers that come late are taken out all the same.
#pragma once

#include <csignal>
#include <cstddef>

constexpr int kAnswerWaitMilliseconds = 500;

// Whether the entry names an identification request (u9).
bool CanAskForIdentification();
// Appends the identification request to the output and notes it as awaited. Pre: it can ask.
void AskForIdentification();
// Appends the request for the cursor's style and an identification request after it, once in
// the program's life; nothing when the entry names no identification request.
void AskForCursorStyle();

// Whether the terminal has answered an identification request since the program started.
bool TerminalAnswers();

enum class AnswerState {
  kNone,     // every request sent has been answered
  kAwaited,  // the terminal answers, and its newest request is younger than the answer wait
  kOverdue,  // answers are owed but not waited for: the newest request is older than the
             // answer wait, or the terminal has never answered one
};
AnswerState Answers();
// How long until the newest request is overdue; 0 when nothing is awaited.
int MillisecondsUntilOverdue();

// The cursor style the terminal said it had when it was asked (DECSCUSR 0-6); -1 when it has
// not said. Written by TakeAnswer; read by the cursor's style reset, also in a signal handler.
extern volatile std::sig_atomic_t AnsweredCursorStyle;

enum class AnswerKind {
  kIdentification,  // ESC [ ? ... c
  kCursorStyle,     // ESC P 1 $ r Ps SP q ESC \, the style Ps
  kOther,           // any other answer, a refused request ("ESC P 0 $ r"), or a broken one
};

struct Answer {
  enum Status {
    kNone,        // the bytes start with no answer
    kWhole,       // an answer of `length` bytes
    kIncomplete,  // the start of an answer, or what may be one: wait for the rest
  } status = kNone;
  std::size_t length = 0;
  AnswerKind kind = AnswerKind::kOther;
  int style = -1;  // for kCursorStyle
};

// The answer at the start of the bytes, as its form says; with `awaited`, a lone ESC, "ESC [",
// "ESC P" and the start of "ESC P 1 $ r" are the incomplete starts of one. Reads no state.
Answer ReadAnswer(const unsigned char* bytes, std::size_t length, bool awaited);

// ReadAnswer while a request is awaited or not, and a whole answer is noted: an identification
// answers the oldest request, a style is kept in AnsweredCursorStyle.
Answer TakeAnswer(const unsigned char* bytes, std::size_t length);
