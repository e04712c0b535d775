// The header values: the open file's base name, link number, date and family size, and today's
// date and a clock, which are redrawn only when the minute has changed since they were drawn.
#pragma once

#include <cstdint>

#include "console/backend.h"

// What the clock and today's date last showed.
struct ClockStateRecord {
  std::uint16_t last_minute = 61;  // the minute shown; 61 when armed and not yet drawn
  bool pm_shown = false;           // the half of the day last drawn was pm; armed: the other half
  Date date_shown{};               // today's date as last drawn; year 0 before the first
};

// Written by ArmClock and RefreshClock (date_shown by ShowDate); read by RefreshClock to tell
// whether to draw.
extern ClockStateRecord ClockState;

// Writes the base name, link number, file date and link count of CurrentFile (track/names.h)
// into the header, green on black.
void ShowFileInfo();

// Makes the next RefreshClock draw both the clock and today's date.
void ArmClock();

// Redraws the clock when the minute has changed, and today's date when the half of the day has
// changed or the date shown is no longer today's, leaving the cursor and its shape as they were.
// Within the same minute of the same day it touches nothing.
void RefreshClock();

// Writes today's date in its field of the header (screen/layout.h) in the current colours, and
// notes it as the date shown.
void ShowDate();
