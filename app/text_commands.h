// The command-line ways to a track file as text: --dump prints files in their text form,
// --import writes a text back into a file. Neither needs a terminal nor draws anything; names are
// taken exactly as given, with no BASE.!NN forming and no search for another letter case.
#pragma once

#include <span>
#include <string_view>

// How DumpTrackFiles treats a file that is not a track file (missing, short, a directory, not
// readable).
enum class DumpKind {
  kStrict,    // a message on standard error, and the file error code as the status
  kTextconv,  // for git's textconv: a comment line naming the problem in its place, status 0
};

// Writes the text form of each named file to standard output. With several names each file's
// lines follow a line "# NAME", and an empty line separates the files. A file that cannot be
// dumped gets a message on standard error (kStrict) or the line "# not a track file: WORDS" in
// its place (kTextconv; a short file's words end with its bytes in hex), and the others are
// still dumped. Returns the exit status: 0, or with kStrict the file error code of the first
// failure; 1 when standard output fails.
int DumpTrackFiles(std::span<const std::string_view> names, DumpKind kind = DumpKind::kStrict);

// Reads the text named text_name ("-" for standard input) and, only when all of it is right,
// writes the table over the first 976 bytes of the track file, creating it when it is missing.
// Nothing is read or written when the track file is the text itself, and a file too short for a
// table is refused as the editor refuses it (short read). Returns the exit status: 0; 1 for a
// mistake in the text (reported with line and column) or a text that is the track file;
// otherwise the file error code of the failed step, whose message names the step where the
// code's words do not ("short write at sync (input/output error)").
int ImportTrackFile(std::string_view text_name, std::string_view track_name);

// "quorvax: standard output: write error (REASON)" on standard error, for output that could not
// be written; the reason is the errno's (none for 0).
void ReportOutputError(int error);
