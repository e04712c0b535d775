#include "app/driver.h"

#include "console/backend.h"
#include "edit/grid.h"
#include "edit/prompts.h"
#include "screen/cells.h"
#include "screen/cursor.h"
#include "screen/frame.h"
#include "screen/header.h"
#include "track/names.h"
#include "track/storage.h"

TextMode SavedTextMode;
bool FirstPass = true;
PassOutcome PassResult = PassOutcome::kQuit;

namespace {

void ClearWholeScreen() {
  SetWindowRows(1, kScreenRows);
  ClearWindow();
}

}  // namespace

void RunPass() {
  PromptTrackFileName(FirstPass);
  if (TrackFileName.length == 0) {
    PassResult = PassOutcome::kQuit;
  } else {
    ShowFileInfo();
    OpenTrackFile();
    DrawTrackTable();
    ArmClock();
    PassResult = RunGridEditor();
  }
  ClearWholeScreen();
}

void RunProgram() {
  SavedTextMode = CurrentTextMode();
  SwitchTextMode(kColourText80x25);
  FirstPass = true;
  InitCursorShapes();
  do {
    DrawFrame();
    RunPass();
    FirstPass = false;
  } while (PassResult != PassOutcome::kQuit);
  SwitchTextMode(SavedTextMode);
  EndProgram(0);
}
