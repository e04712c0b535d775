// The program driver: start-up, the main loop of passes (one per opened track family) and
// shut-down.
#pragma once

#include "console/screen.h"
#include "edit/grid.h"

// The console's text mode when the program started. Written once by RunProgram at start-up and
// read by it at shut-down, when it is given back.
extern TextMode SavedTextMode;
// True during the first pass only. Written by RunProgram; read by RunPass, which hands it to the
// name prompt: only in the first pass is the name taken from the command line.
extern bool FirstPass;
// How the last pass ended (edit/grid.h). Written by RunPass, with what RunGridEditor returns, or
// kQuit for an empty name; read by RunProgram's loop, which ends after kQuit.
extern PassOutcome PassResult;

// One pass: the name, the header values, the table and the grid editor.
void RunPass();

// The whole program after the console backend has started: start-up, passes and shut-down.
// Ends through EndProgram(0), or through FatalError or a break request.
[[noreturn]] void RunProgram();
