// The program's entry: the command line, then the terminal, then the editor; or one of the text
// commands, which need no terminal.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "app/driver.h"
#include "app/text_commands.h"
#include "console/command_line.h"
#include "console/terminal.h"

#ifndef QUORVAX_VERSION
#define QUORVAX_VERSION "v1.1"
#endif

namespace {

constexpr const char* kUsage =
    "Usage: quorvax [OPTION]... [--] [TRACKFILE]\n"
    "  or:  quorvax --dump [--] TRACKFILE...\n"
    "  or:  quorvax --import TEXT [--] TRACKFILE\n"
    "Edit a track file, a table of 16 entries, full-screen in the terminal.\n"
    "Without TRACKFILE the name is asked for; a file that does not exist is created.\n"
    "\n"
    "  -h, --help     show this help and exit\n"
    "      --version  show the version and exit\n"
    "      --dump     print each TRACKFILE as text, one line per entry\n"
    "      --import TEXT\n"
    "                 write the table of TEXT (as --dump prints it; - for standard\n"
    "                 input) over TRACKFILE, or create it; a mistake in TEXT leaves\n"
    "                 TRACKFILE untouched\n"
    "  --             end of options: the next argument is the name, even if it begins with -\n"
    "\n"
    "--dump and --import need no terminal and use the names as given. For git diffs:\n"
    "  echo '*.!* diff=quorvax' >> .gitattributes\n"
    "  git config diff.quorvax.textconv \"quorvax --dump\"\n"
    "\n"
    "Keys: the arrows move over the grid; Enter edits a cell (F10 keeps the edit, F9 drops\n"
    "it, Ins switches insert and overwrite); S saves; L opens another link of the family;\n"
    "F9 opens another file; F10 saves and quits; Esc quits without saving.\n"
    "\n"
    "Exit status: 0 after a normal end; 1 for a wrong command line, a terminal that\n"
    "is missing or smaller than 80 x 24, or a mistake in the TEXT of --import (shown\n"
    "as TEXT:LINE:COLUMN); 255 after Ctrl+C; 128 + N after signal N; otherwise the\n"
    "code of the failed file step: 2 file not found, 3 path not found, 4 too many\n"
    "open files, 5 access denied, 100 short read, 101 short write.\n";

}  // namespace

int main(int argc, char** argv) {
  int names = 0;
  const char* first_name = "";
  bool options_ended = false;
  bool dump = false;
  const char* import_text = nullptr;
  std::vector<std::string_view> all_names;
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
      } else if (std::strcmp(argument, "--dump") == 0) {
        dump = true;
      } else if (std::strcmp(argument, "--import") == 0) {
        if (i + 1 == argc) {
          std::fputs("quorvax: option '--import' needs the name of a TEXT\n", stderr);
          std::fputs(kUsage, stderr);
          return 1;
        }
        import_text = argv[++i];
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
    all_names.push_back(argument);
  }

  if (dump || import_text != nullptr) {
    if (dump && import_text == nullptr && names > 0) return DumpTrackFiles(all_names);
    if (!dump && names == 1) return ImportTrackFile(import_text, first_name);
    std::fputs("quorvax: --dump takes one or more TRACKFILEs, --import TEXT exactly one\n", stderr);
    std::fputs(kUsage, stderr);
    return 1;
  }

  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    std::fputs("quorvax: standard input and output must be a terminal.\n", stderr);
    return 1;
  }

  SetCommandLine(names, first_name);
  StartTerminal();
  RunProgram();
}
