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
  // The command line's name is taken whole: cut to the 255 of a text, a long directory part
  // could turn into another name.
  Text<255> typed;
  const bool from_command_line = ArgumentCount() >= 1 && first_pass;
  if (!from_command_line) typed = LineInput("", kTrackFileNameWidth);
  const std::string_view given = from_command_line ? FirstArgument() : TextView(typed);
  GotoXY(kFileValueColumn, kFileNameRow);
  for (int i = 0; i < kTrackFileNameWidth; ++i) WriteChar(' ');
  if (!SetTrackFileName(given)) EndWithPathTooLong(given);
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
