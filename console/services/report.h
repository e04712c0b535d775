// What the program prints on standard error when it ends, after the terminal has been given
// back: the fatal error line and notes such as a rescue file written. Names in these lines come
// from outside (file names, command lines), so every byte a terminal would act on is shown in a
// visible form. Everything lives in fixed buffers, so a signal handler can write the notes out.
#pragma once

#include <string_view>

#include "console/text.h"

// A line of the report. The program's own words go in with AppendText, as they are; a longer
// line keeps its first kCapacity bytes.
using ReportText = Text<1024>;

// A name: Esc as \e, the other control bytes, DEL, C1 controls and bytes that are not UTF-8 as
// \xHH; printable ASCII and valid UTF-8 characters as they are. Async-signal-safe.
void AppendVisible(ReportText& text, std::string_view name);

// "quorvax: NAME: WORDS", the name shown visibly.
ReportText ProblemLine(std::string_view name, std::string_view words);

// "Runtime error NNN at PLACE." (no line feed), the place shown visibly.
ReportText FatalErrorLine(int code, std::string_view place);

// The fatal error line of the failure that ends the program, once it is known: WriteExitNotes
// writes it first, so that a signal that ends the program while the edits are still being
// rescued or the terminal given back still says why the program was ending. Not part of
// ExitNotes(); set again by the same line, it is still written once. The reason, when there is
// one, is the line after it ("quorvax: NAME: WHY").
void SetFatalReport(const ReportText& line, std::string_view reason = {});

// Notes to print after the terminal is given back, one line each. A note that does not fit in
// what is left of the buffer is dropped whole. Async-signal-safe.
void AddExitNote(const ReportText& line);
std::string_view ExitNotes();
void ClearExitNotes();

// Writes a line and a line feed to standard error with write(2) only. Async-signal-safe.
void WriteReportLine(const ReportText& line);
// Writes the fatal report, when there is one, and then the notes, to standard error with
// write(2) only. Async-signal-safe.
void WriteExitNotes();
