// The console's services, shared by both backends: the file service, the report written on
// standard error at the end, and the command line. No terminal, no screen: plain procedures over
// the system's calls. Its units, one job each, top first:
//   unnamed_file     files written whole before they get a name, and the removal of the hidden
//                    temporaries that a killed process left
//   directory        the directory search, and its letter-case rules (NameOnDisk)
//   files            plain files: opening, reading and writing whole blocks, syncing, locking,
//                    closing, and what tells one file from another
//   file_errors      the error codes of a file step (FileOutcome) and their words
//   paths            path names: the directory and the leaf, the copy a system call takes, the
//                    first missing directory
//   held_signals     holding every signal while a file that must be whole is written
//   monotonic_clock  seconds on a clock that never jumps
//   report           the lines written on standard error when the program ends
//   command_line     what the command line asked for: the first name, and view mode
// Each calls only units below it in this list, and the console's shared headers (console/text.h,
// console/utf8.h, console/backend.h), never a backend.
//
// A procedure whose comment says "Async-signal-safe" makes only system calls that are safe in a
// signal handler, with fixed buffers and plain loops and no allocation, stdio, locale or
// exception, so that the signal exit and the rescue of unsaved edits may call it; the other
// procedures make no such promise. console/terminal/signals.h lists what runs in a signal
// handler, and `ctest -R signal_safety` holds that list and these comments to the calls the code
// makes.
#pragma once
