#include "edit/prompts.h"

#include "console/screen.h"
#include "console/services/command_line.h"
#include "edit/line_input.h"
#include "screen/cursor.h"
#include "screen/layout.h"
#include "screen/status_line.h"
#include "track/disk_file.h"
#include "track/names.h"
#include "track/storage.h"

namespace {

constexpr int kLinkPromptWidth = 2;  // wider only for a link number of three or more digits

// Why view mode did not take the name given before: the file's name and how reading it went.
struct NameRefusal {
  bool refused = false;
  Text<kTrackFileNameWidth> file_name;
  FileOutcome outcome;
};

// Reads the name once, from the command line or the prompt, and sets the name values from it.
// A name refused before is named on the prompt's status line until the first key. Returns
// whether the name came from the command line.
bool TakeTrackFileName(bool first_pass, const NameRefusal& before) {
  const bool from_command_line = ArgumentCount() >= 1 && first_pass;
  if (!from_command_line) DrawStatusLine(Place::kNamePrompt, false);
  if (!from_command_line && before.refused)
    DrawUnreadableNotice(TextView(before.file_name), before.outcome, false);
  SetBackground(kBlack);
  SetForeground(kGreen);
  GotoXY(kFileValueColumn, kFileNameRow);
  SetCursorShape(CursorShapes.standard);
  // The command line's name is taken whole: cut to the 255 of a text, a long directory part
  // could turn into another name.
  Text<255> typed;
  if (!from_command_line) typed = LineInput("", kTrackFileNameWidth, Place::kNamePrompt);
  const std::string_view given = from_command_line ? FirstArgument() : TextView(typed);
  GotoXY(kFileValueColumn, kFileNameRow);
  for (int i = 0; i < kTrackFileNameWidth; ++i) WriteChar(' ');
  if (!SetTrackFileName(given)) EndWithPathTooLong(given);
  TakeLetterCaseFromDisk();
  return from_command_line;
}

}  // namespace

// In view mode nothing may be created, so a name whose file cannot be read is not taken: on the
// command line it ends the program before anything is shown; typed at the prompt, the bell
// sounds and the name is asked for again, with why on the status line.
void PromptTrackFileName(bool first_pass) {
  NameRefusal refusal;
  for (;;) {
    const bool from_command_line = TakeTrackFileName(first_pass, refusal);
    if (!ViewOnly || CurrentFile.track_file_name.length == 0) break;
    const FileOutcome viewable = ViewableTrackFile();
    if (viewable.code == kFileOk) break;
    if (from_command_line) EndWithFileNotViewable(viewable);
    SoundBell();
    refusal = NameRefusal{true, CurrentFile.track_file_name, viewable};
  }
  if (CurrentFile.track_file_name.length > 0) CurrentFile.link_count = CountLinks();
  SetCursorShape(CursorShapes.hidden);
}

Text<255> PromptLinkNumber(std::string_view current, bool unsaved_edits) {
  DrawStatusLine(Place::kLinkPrompt, unsaved_edits);
  SetForeground(kGreen);
  SetBackground(kBlack);
  GotoXY(kLinkValueColumn, kFileNameRow);
  SetCursorShape(CursorShapes.standard);
  // A link of three or more digits gets a field as wide as its number, so that the default is
  // shown whole and Enter on it keeps that link.
  const int shown = static_cast<int>(current.size());
  const int width = shown > kLinkPromptWidth ? shown : kLinkPromptWidth;
  const Text<255> entered =
      LineInput(current, static_cast<std::uint16_t>(width), Place::kLinkPrompt);
  SetCursorShape(CursorShapes.hidden);
  GotoXY(kLinkValueColumn, kFileNameRow);
  for (int i = 0; i < width; ++i) WriteChar(' ');
  return entered;
}

bool PromptFindText(Text<255>& typed) {
  DrawStatusLine(Place::kFindPrompt, TableHasUnsavedEdits());
  SetForeground(kGreen);
  SetBackground(kBlack);
  GotoXY(kFindFieldColumn, kStatusRow);
  SetCursorShape(CursorShapes.standard);
  const bool accepted = LineInputAccepted("", kFindFieldWidth, Place::kFindPrompt, typed);
  SetCursorShape(CursorShapes.hidden);
  return accepted;
}
