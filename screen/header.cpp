#include "screen/header.h"

#include "console/backend.h"
#include "console/screen.h"
#include "console/text.h"
#include "screen/cursor.h"
#include "screen/frame.h"
#include "track/names.h"

ClockStateRecord ClockState;

namespace {

// The month names of today's date, "Jan" to "Dec"; read by ShowDate.
constexpr char MonthNames[12][4] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

bool SameDate(const Date& a, const Date& b) {
  return a.year == b.year && a.month == b.month && a.day == b.day;
}

void WriteNumber(std::uint32_t value) {
  WriteText(TextView(DecimalText(value)));
}

// Blanks from the cursor up to the end of a field that began at first_column.
void BlankToEnd(int first_column, int width) {
  while (WhereX() < first_column + width) WriteChar(' ');
}

// Writes a link number or count at the link value column of the row. A number longer than its
// room runs into the ornament; the frame's blanks and the part of the ornament that a longer
// number shown before had covered are drawn again after it.
void ShowNumberAt(int row, std::uint32_t value) {
  GotoXY(kLinkValueColumn, row);
  WriteNumber(value);
  SetForeground(kLightGreen);
  BlankToEnd(kLinkValueColumn, kLinkValueWidth);
  DrawValueOrnament(row, WhereX());
  SetForeground(kGreen);
}

}  // namespace

void ShowFileInfo() {
  SetBackground(kBlack);
  SetForeground(kGreen);
  GotoXY(kFileValueColumn, kFileNameRow);
  WriteText(TextView(CurrentFile.base_name));
  ShowNumberAt(kFileNameRow, CurrentFile.link_number);
  GotoXY(kFileValueColumn, kFileDateRow);
  WriteNumber(CurrentFile.file_date.month);
  WriteChar('-');
  WriteNumber(CurrentFile.file_date.day);
  WriteChar('-');
  WriteNumber(CurrentFile.file_date.year);
  WriteText("    ");
  ShowNumberAt(kFileDateRow, CurrentFile.link_count);
}

void ArmClock() {
  const TimeOfDay now = Now();
  ClockState.pm_shown = now.hour < 12;  // the opposite half, so that the date is drawn too
  ClockState.last_minute = 61;
}

void RefreshClock() {
  const bool pm_before = ClockState.pm_shown;
  const TimeOfDay now = Now();
  // The date is compared too: a key read a day or more after the last one, at the same minute or
  // in the same half of the day, must not leave yesterday's date on the screen.
  const bool date_stale = !SameDate(Today(), ClockState.date_shown);
  if (now.minute == ClockState.last_minute && !date_stale) return;
  const std::uint16_t shape = ExchangeCursorShape(CursorShapes.hidden);
  SetBackground(kBlack);
  SetForeground(kYellow);
  const int column = WhereX();
  const int row = WhereY();
  ClockState.last_minute = now.minute;
  ClockState.pm_shown = now.hour >= 12;
  std::uint16_t hour = ClockState.pm_shown ? now.hour - 12 : now.hour;
  if (hour == 0) hour = 12;
  if (ClockState.pm_shown != pm_before || date_stale) ShowDate();
  GotoXY(kClockColumn, kFileDateRow);
  WriteNumber(hour);
  WriteChar(':');
  if (now.minute < 10) WriteChar('0');
  WriteNumber(now.minute);
  WriteText(ClockState.pm_shown ? " pm" : " am");
  BlankToEnd(kClockColumn, kClockWidth);
  GotoXY(column, row);
  SetCursorShape(shape);
}

void ShowDate() {
  const Date today = Today();
  GotoXY(kTodayColumn, kFileNameRow);
  WriteText(today.month >= 1 && today.month <= 12 ? MonthNames[today.month - 1] : "???");
  WriteChar(' ');
  WriteNumber(today.day);
  WriteText(", ");
  WriteNumber(today.year);
  BlankToEnd(kTodayColumn, kTodayWidth);
  ClockState.date_shown = today;
}
