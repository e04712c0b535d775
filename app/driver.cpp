/*
 * Repeats passes until one ends with kQuit. Each pass takes a name, opens its file and hands the
 * result to the grid editor, whose outcome returns through Driver.
 */
#include "app/driver.h"

#include "console/backend.h"
#include "edit/grid.h"
#include "edit/prompts.h"
#include "screen/cells.h"
#include "screen/cursor.h"
#include "screen/frame.h"
#include "screen/header.h"
#include "track/names.h"
#include "track/rescue.h"
#include "track/storage.h"

DriverRecord Driver;

namespace {

void ClearWholeScreen() {
  SetWindowRows(1, kScreenRows);
  ClearWindow();
}

}  // namespace

void RunPass() {
  PromptTrackFileName(Driver.first_pass);
  if (CurrentFile.track_file_name.length == 0) {
    Driver.pass_result = PassOutcome::kQuit;
  } else {
    ShowFileInfo();
    RemoveStaleRescueTemporaries(TextView(TrackFilePath()));
    const Opening opening = OpenTrackFile();
    DrawTrackTable();
    ArmClock();
    Driver.pass_result = RunGridEditor(opening);
  }
  ClearWholeScreen();
}

void RunProgram() {
  // Read before the switch below, or shutdown would restore the editor's own mode.
  Driver.saved_text_mode = CurrentTextMode();
  SwitchTextMode(kColourText80x25);
  Driver.first_pass = true;
  InitCursorShapes();
  // Tested at the end because pass_result starts as kQuit, which would skip the first pass.
  do {
    DrawFrame();
    RunPass();
    Driver.first_pass = false;
  } while (Driver.pass_result != PassOutcome::kQuit);
  SwitchTextMode(Driver.saved_text_mode);
  EndProgram(0);
}
