// The program driver: start-up, the main loop of passes (one per opened track family) and
// shut-down.
#pragma once

#include "console/screen.h"
#include "edit/grid.h"

// The driver's state: what the console was at start-up and how the passes stand. Written by
// RunProgram (saved_text_mode, first_pass) and RunPass (pass_result); read by them alone.
struct DriverRecord {
  // The console's text mode when the program started: recorded once at start-up and given back
  // at shut-down.
  TextMode saved_text_mode;
  // True during the first pass only; RunPass hands it to the name prompt, which takes the
  // command line's name only in the first pass.
  bool first_pass = true;
  // How the last pass ended (edit/grid.h): what RunGridEditor returned, or kQuit for an empty
  // name. RunProgram's loop ends after kQuit.
  PassOutcome pass_result = PassOutcome::kQuit;
};
extern DriverRecord Driver;

// One pass: the name, the header values, the table and the grid editor.
void RunPass();

// The whole program after the console backend has started: start-up, passes and shut-down.
// Ends through EndProgram(0), or through FatalError or a break request.
[[noreturn]] void RunProgram();
