// The program driver: start-up, the main loop of passes (one per opened track family) and
// shut-down.
#pragma once

#include <cstdint>

#include "console/screen.h"

constexpr std::uint8_t kPassOpenAnother = 1;
constexpr std::uint8_t kPassQuit = 2;

// The console's text mode when the program started; given back at shut-down.
extern TextMode SavedTextMode;
// True during the first pass only: only then is the name taken from the command line.
extern bool FirstPass;
// How the pass ended (kPassOpenAnother or kPassQuit). While the grid editor runs the same byte
// holds the code of the key it read last.
extern std::uint8_t PassResult;

// One pass: the name, the header values, the table and the grid editor.
void RunPass();

// The whole program after the console backend has started: start-up, passes and shut-down.
// Ends through EndProgram(0), or through FatalError or a break request.
[[noreturn]] void RunProgram();
