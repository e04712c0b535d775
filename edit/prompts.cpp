#include "edit/prompts.h"

#include "console/command_line.h"
#include "console/screen.h"
#include "edit/line_input.h"
#include "screen/cursor.h"
#include "screen/layout.h"
#include "track/names.h"

namespace {

constexpr int kLinkPromptWidth = 2;  // wider only for a link number of three or more digits

}  // namespace

void PromptTrackFileName(bool first_pass) {
  SetBackground(kBlack);
  SetForeground(kGreen);
  GotoXY(kFileValueColumn, kFileNameRow);
  SetCursorShape(CursorShapes.standard);
  Text<255> given;
  if (ArgumentCount() >= 1 && first_pass)
    SetText(given, FirstArgument());
  else
    given = LineInput("", kTrackFileNameWidth);
  GotoXY(kFileValueColumn, kFileNameRow);
  for (int i = 0; i < kTrackFileNameWidth; ++i) WriteChar(' ');
  SetTrackFileName(TextView(given));
  if (TrackFileName.length > 0) LinkCount = CountLinks();
  SetCursorShape(CursorShapes.hidden);
}

Text<255> PromptLinkNumber(std::string_view current) {
  SetForeground(kGreen);
  SetBackground(kBlack);
  GotoXY(kLinkValueColumn, kFileNameRow);
  SetCursorShape(CursorShapes.standard);
  // A link of three or more digits gets a field as wide as its number, so that the default is
  // shown whole and Enter on it keeps that link.
  const int shown = static_cast<int>(current.size());
  const int width = shown > kLinkPromptWidth ? shown : kLinkPromptWidth;
  const Text<255> entered = LineInput(current, static_cast<std::uint16_t>(width));
  SetCursorShape(CursorShapes.hidden);
  GotoXY(kLinkValueColumn, kFileNameRow);
  for (int i = 0; i < width; ++i) WriteChar(' ');
  return entered;
}
