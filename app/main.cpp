// The program's entry: the command line, then the terminal, then the editor.
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "app/driver.h"
#include "console/command_line.h"
#include "console/terminal.h"

#ifndef QUORVAX_VERSION
#define QUORVAX_VERSION "v1.1"
#endif

namespace {

constexpr const char* kUsage =
    "Usage: quorvax [OPTION]... [--] [TRACKFILE]\n"
    "Edit a track file, a table of 16 entries, full-screen in the terminal.\n"
    "Without TRACKFILE the name is asked for; a file that does not exist is created.\n"
    "\n"
    "  -h, --help     show this help and exit\n"
    "      --version  show the version and exit\n"
    "  --             end of options: the next argument is the name, even if it begins with -\n"
    "\n"
    "Keys: the arrows move over the grid; Enter edits a cell (F10 keeps the edit, F9 drops\n"
    "it, Ins switches insert and overwrite); S saves; L opens another link of the family;\n"
    "F9 opens another file; F10 saves and quits; Esc quits without saving.\n"
    "\n"
    "Exit status: 0 after a normal end; 1 for a wrong command line, or a terminal that is\n"
    "missing or smaller than 80 x 24; 255 after Ctrl+C; 128 + N after signal N; otherwise\n"
    "the code of the failed file step: 2 file not found, 3 path not found, 4 too many open\n"
    "files, 5 access denied, 100 short read, 101 short write.\n";

}  // namespace

int main(int argc, char** argv) {
  int names = 0;
  const char* first_name = "";
  bool options_ended = false;
  for (int i = 1; i < argc; ++i) {
    const char* argument = argv[i];
    if (!options_ended && argument[0] == '-') {
      if (std::strcmp(argument, "--") == 0) {
        options_ended = true;
      } else if (std::strcmp(argument, "-h") == 0 || std::strcmp(argument, "--help") == 0) {
        std::fputs(kUsage, stdout);
        return 0;
      } else if (std::strcmp(argument, "--version") == 0) {
        std::puts("Quorvax " QUORVAX_VERSION);
        return 0;
      } else {
        std::fprintf(stderr, "quorvax: unknown option '%s'\n", argument);
        std::fputs(kUsage, stderr);
        return 1;
      }
      continue;
    }
    // The first name is the track file; any further names are counted but not used.
    if (names == 0) first_name = argument;
    ++names;
  }

  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    std::fputs("quorvax: standard input and output must be a terminal.\n", stderr);
    return 1;
  }

  SetCommandLine(names, first_name);
  StartTerminal();
  RunProgram();
}
