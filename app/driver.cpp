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
std::uint8_t PassResult = 0;

namespace {

void ClearWholeScreen() {
  SetWindowRows(1, kScreenRows);
  ClearWindow();
}

}  // namespace

void RunPass() {
  PromptTrackFileName(FirstPass);
  if (TrackFileName.length == 0) {
    PassResult = kPassQuit;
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
  } while (PassResult != kPassQuit);
  SwitchTextMode(SavedTextMode);
  EndProgram(0);
}
