// Bytes to the terminal. Everything the terminal backend sends while it holds the terminal is
// collected here and written when the terminal's owner decides (console/terminal/life.cpp), so a
// key costs one write call however many cells it changes (more only when an update outgrows the
// buffer). The notice of a window too small and the bells the drawing rings at once write
// themselves (console/terminal/render.h); giving the terminal back, also from a signal handler,
// writes with WriteToTerminal alone.
#pragma once

#include <cstddef>

#include "console/terminal/entry.h"

void Output(const char* data, std::size_t length);
void Output(const Bytes& bytes);
// A capability without parameters, its padding applied; nothing when it is null.
void OutputCapability(const char* capability);

// How many bytes have been collected since the start, written or not: what a drawing adds to
// it says whether it had anything to send.
unsigned long long OutputCount();

// Writes out what has been collected. A terminal that has gone away drops it; the next key
// read finds the end of the terminal and ends the program.
void FlushOutput();
// Drops what has been collected without writing it.
void DiscardOutput();

// Writes all of the bytes to standard output with write(2) alone, retrying after a signal and
// waiting while the terminal takes no more: async-signal-safe.
void WriteToTerminal(const char* data, std::size_t length);
