// The terminal's answers: which bytes are an answer and not keys, and what the requests still
// owed mean for the wait, on a clock the test sets.
#include "console/terminal/answers.h"

#include <gtest/gtest.h>

#include <string>

#include "console/terminal/entry.h"

namespace {

long long clock_now = 1000000;

}  // namespace

// The key read's clock (console/terminal/clock.h), set by the test.
long long MonotonicMilliseconds() {
  return clock_now;
}

namespace {

struct AnswerCase {
  const char* what;
  std::string bytes;
  bool awaited;
  Answer::Status status;
  std::size_t length;  // for kWhole
  AnswerKind kind;
  int style;
};

constexpr auto kWhole = Answer::kWhole;
constexpr auto kIncomplete = Answer::kIncomplete;
constexpr auto kNone = Answer::kNone;
constexpr auto kId = AnswerKind::kIdentification;
constexpr auto kStyle = AnswerKind::kCursorStyle;
constexpr auto kOther = AnswerKind::kOther;

const AnswerCase kAnswers[] = {
    // The identifications the emulators answer, and what follows them.
    {"xterm", "\033[?64;1;2;6;9;15;16;17;18;21;22;28c", false, kWhole, 35, kId, -1},
    {"urxvt and tmux", "\033[?1;2c", false, kWhole, 7, kId, -1},
    {"st and alacritty, a key after it", "\033[?6cA", false, kWhole, 5, kId, -1},
    {"kitty", "\033[?62;c", false, kWhole, 7, kId, -1},
    {"secondary attributes", "\033[>41;380;0c", false, kWhole, 12, kOther, -1},
    {"a mode report", "\033[?2004;2$y", false, kWhole, 11, kOther, -1},
    // DECRQSS: the style, a refused request, the answer to another request.
    {"a steady block", "\033P1$r2 q\033\\", false, kWhole, 10, kStyle, 2},
    {"VTE's default", "\033P1$r0 q\033\\x", false, kWhole, 10, kStyle, 0},
    {"no number", "\033P1$r q\033\\", false, kWhole, 9, kStyle, 0},
    {"a refused request", "\033P0$r\033\\", false, kWhole, 7, kOther, -1},
    {"a refused request naming a style", "\033P0$r2 q\033\\", false, kWhole, 10, kOther, -1},
    {"no style but attributes", "\033P1$r0m\033\\", false, kWhole, 9, kOther, -1},
    {"a style past 6", "\033P1$r7 q\033\\", false, kWhole, 10, kOther, -1},
    // Cut short: an answer's own start waits for the rest, awaited or not.
    {"the identification's start", "\033[?6", false, kIncomplete, 0, kOther, -1},
    {"only its marker", "\033[?", false, kIncomplete, 0, kOther, -1},
    {"a style without its end", "\033P1$r2 q", false, kIncomplete, 0, kOther, -1},
    {"a style and half its end", "\033P1$r2 q\033", false, kIncomplete, 0, kOther, -1},
    // What keys begin with too is an answer's start only while one is awaited.
    {"ESC, awaited", "\033", true, kIncomplete, 0, kOther, -1},
    {"ESC", "\033", false, kNone, 0, kOther, -1},
    {"ESC [, awaited", "\033[", true, kIncomplete, 0, kOther, -1},
    {"ESC [", "\033[", false, kNone, 0, kOther, -1},
    {"ESC P, awaited", "\033P", true, kIncomplete, 0, kOther, -1},
    {"ESC P 1 $, awaited", "\033P1$", true, kIncomplete, 0, kOther, -1},
    {"Alt+P", "\033P", false, kNone, 0, kOther, -1},
    {"Alt+P, then 1", "\033P1", false, kNone, 0, kOther, -1},
    {"Alt+P, then x, awaited", "\033Px", true, kNone, 0, kOther, -1},
    {"ESC P 2 $ r", "\033P2$r\033\\", true, kNone, 0, kOther, -1},
    // Keys are no answers.
    {"Up", "\033[A", true, kNone, 0, kOther, -1},
    {"Up in SS3", "\033OA", true, kNone, 0, kOther, -1},
    {"Shift+F9", "\033[20;2~", true, kNone, 0, kOther, -1},
    {"a letter", "c", true, kNone, 0, kOther, -1},
    // Broken off: what came is dropped up to the byte that ends it, which is read again.
    {"a control byte in an identification", "\033[?6\003", false, kWhole, 4, kOther, -1},
    {"a key inside a style", "\033P1$r2\033[A", false, kWhole, 6, kOther, -1},
    {"a control byte inside a style", "\033P1$r2\r", false, kWhole, 6, kOther, -1},
};

TEST(TerminalAnswersTest, WhatIsAnAnswer) {
  for (const AnswerCase& c : kAnswers) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(c.bytes.data());
    const Answer answer = ReadAnswer(bytes, c.bytes.size(), c.awaited);
    EXPECT_EQ(answer.status, c.status) << c.what;
    if (answer.status != kWhole || c.status != kWhole) continue;
    EXPECT_EQ(answer.length, c.length) << c.what;
    EXPECT_EQ(answer.kind, c.kind) << c.what;
    EXPECT_EQ(answer.style, c.style) << c.what;
  }
}

TEST(TerminalAnswersTest, AnAnswerThatRunsOnIsCutOff) {
  const std::string endless = "\033[?" + std::string(300, '6');
  const auto* bytes = reinterpret_cast<const unsigned char*>(endless.data());
  const Answer answer = ReadAnswer(bytes, endless.size(), false);
  EXPECT_EQ(answer.status, kWhole);
  EXPECT_EQ(answer.length, 256u);
}

void Take(const std::string& text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  ASSERT_EQ(TakeAnswer(bytes, text.size()).status, kWhole) << text;
}

// One run of the program, in order: the request state is the unit's own, for the whole run.
TEST(TerminalAnswersTest, TheRequestsOwedAndTheWait) {
  Capabilities.identification_request = "\033[c";
  ASSERT_TRUE(CanAskForIdentification());
  // The first request, from a terminal that has never answered: nothing is waited for.
  AskForIdentification();
  EXPECT_FALSE(TerminalAnswers());
  EXPECT_EQ(Answers(), AnswerState::kOverdue);
  EXPECT_EQ(MillisecondsUntilOverdue(), 0);
  clock_now += 3000;  // a slow line: the answer comes late
  Take("\033[?6c");
  EXPECT_TRUE(TerminalAnswers());
  EXPECT_EQ(Answers(), AnswerState::kNone);
  // From a terminal that answers, the newest request is awaited for the wait.
  AskForIdentification();
  EXPECT_EQ(Answers(), AnswerState::kAwaited);
  EXPECT_EQ(MillisecondsUntilOverdue(), kAnswerWaitMilliseconds);
  clock_now += kAnswerWaitMilliseconds - 1;
  EXPECT_EQ(Answers(), AnswerState::kAwaited);
  EXPECT_EQ(MillisecondsUntilOverdue(), 1);
  clock_now += 1;
  EXPECT_EQ(Answers(), AnswerState::kOverdue);
  // Asked again while one is owed: the newest sets the wait; each answer pays the oldest.
  AskForIdentification();
  EXPECT_EQ(Answers(), AnswerState::kAwaited);
  Take("\033[?6c");
  EXPECT_EQ(Answers(), AnswerState::kAwaited);
  Take("\033[?6c");
  EXPECT_EQ(Answers(), AnswerState::kNone);
  // An answer nobody asked for pays nothing in advance.
  Take("\033[?6c");
  AskForIdentification();
  EXPECT_EQ(Answers(), AnswerState::kAwaited);
  Take("\033[?6c");
  // The cursor's style is asked once, with an identification after it; its answer is kept.
  EXPECT_EQ(AnsweredCursorStyle, -1);
  AskForCursorStyle();
  AskForCursorStyle();
  EXPECT_EQ(Answers(), AnswerState::kAwaited);
  Take("\033P1$r4 q\033\\");
  EXPECT_EQ(AnsweredCursorStyle, 4);
  EXPECT_EQ(Answers(), AnswerState::kAwaited);
  Take("\033[?6c");
  EXPECT_EQ(Answers(), AnswerState::kNone);
}

}  // namespace
