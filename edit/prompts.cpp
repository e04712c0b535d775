#include "edit/prompts.h"

#include "console/command_line.h"
#include "console/screen.h"
#include "edit/line_input.h"
#include "screen/cursor.h"
#include "screen/layout.h"
#include "track/names.h"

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
