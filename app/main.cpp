// The program's entry: the command line, then the terminal, then the editor; or one of the text
// commands, which need no terminal.
//
// Options are read by getopt_long, so they behave as in other GNU tools: long options may be
// abbreviated where that is unambiguous, options and names may come in any order, "--" ends
// the options, and a wrong option gets getopt's own message and a pointer to --help.
#include <getopt.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "app/driver.h"
#include "app/text_commands.h"
#include "console/services/command_line.h"
#include "console/terminal/terminal.h"
#include "version.h"

namespace {

constexpr const char* kProgramName = "quorvax";
constexpr int kUsageStatus = 1;

// What getopt_long returns for each option: the letter of those that have one.
enum OptionCode : int {
  kHelpOption = 'h',
  kViewOption = 'R',
  kVersionOption = 256,
  kDumpOption,
  kTextconvOption,
  kImportOption,
};

// The options, for getopt_long and for --help alike. A new option is a row here and a case in
// main(); the help, the man page and the bash completion are checked against each other by
// tests/e2e/test_command_line.py.
struct OptionRow {
  const char* name;      // the long form, without "--"
  char letter;           // the short form, or 0 for none
  const char* argument;  // the name of the option's argument in --help, or nullptr for none
  OptionCode code;
  const char* help;  // what --help says of it; a line feed starts another line below it
};

constexpr OptionRow kOptions[] = {
    {"help", 'h', nullptr, kHelpOption, "display this help and exit"},
    {"version", 0, nullptr, kVersionOption, "output version information and exit"},
    {"view", 'R', nullptr, kViewOption,
     "show TRACKFILE read-only: nothing is ever created or\n"
     "written; a file that cannot be read is an error"},
    {"dump", 0, nullptr, kDumpOption, "print each TRACKFILE as text, one line per entry"},
    {"textconv", 0, nullptr, kTextconvOption,
     "print as --dump does, for git: a file that is no track\n"
     "file gives one line saying why, and the status is 0"},
    {"import", 0, "TEXT", kImportOption,
     "write the table in TEXT (- reads standard input) over\n"
     "TRACKFILE, or create it; a mistake in TEXT changes nothing"},
};
constexpr int kOptionCount = sizeof(kOptions) / sizeof(kOptions[0]);

constexpr const char* kHelpIntroduction =
    "Usage: quorvax [OPTION]... [--] [TRACKFILE]\n"
    "  or:  quorvax --dump|--textconv [--] TRACKFILE...\n"
    "  or:  quorvax --import TEXT [--] TRACKFILE\n"
    "Edit a track file, a table of 16 entries, full-screen in the terminal.\n"
    "TRACKFILE is brought to the form BASE.!NN (FOO opens FOO.!01); a file that does\n"
    "not exist is created. Without TRACKFILE the name is asked for in the header.\n"
    "\n";

constexpr const char* kHelpKeysAndStatus =
    "\n"
    "--dump, --textconv and --import need no terminal and take the names as given.\n"
    "To see track files as text in git diff, git log -p and git show:\n"
    "  echo '*.!* diff=quorvax' >> .gitattributes\n"
    "  git config diff.quorvax.textconv \"quorvax --textconv\"\n"
    "\n"
    "In the grid: the arrows move, Enter edits the cell, S saves, L opens another\n"
    "link of the family (Backspace the number it shows, type the new one, Enter),\n"
    "F9 another family, F10 saves and quits, Esc quits unsaved;\n"
    "U undoes the last change since the link was loaded, R redoes it.\n"
    "/ or Ctrl+F finds a text in the cells (any case), on through the family's\n"
    "links in number order; F3 finds it again. Ctrl+Ins or Alt+6 copies the cell,\n"
    "Shift+Del or Ctrl+K cuts it, Ctrl+U pastes the copy over the cell's text;\n"
    "a copy also goes to the clipboard where the terminal takes OSC 52.\n"
    "Ctrl+Up and Ctrl+Down move the entry a row up or down.\n"
    "In a cell: F10 keeps the edit, F9 drops it, Ins toggles insert and overwrite;\n"
    "Enter and Esc are stored in the text, as bytes 174 and 27. Only printable ASCII\n"
    "is typed (any other character rings the bell); --import writes every byte.\n"
    "A function key with Shift, Ctrl or Alt (Shift+F9, Ctrl+F10) does nothing.\n"
    "In a cell Shift+Del is Del, and the grid's other commands do nothing.\n"
    "Ctrl+Z (the terminal's suspend key, stty susp) suspends anywhere; fg resumes.\n"
    "Ctrl+L draws the whole screen again anywhere.\n"
    "A paste is text, never keys, where the terminal marks pastes: in the grid its\n"
    "first line goes into the cell as one change, in a cell or a prompt it is typed.\n"
    "F1 (or Ctrl+G, where the terminal keeps F1) shows the help anywhere.\n"
    "A * after the version in the status line marks edits that are not saved.\n"
    "With --view, S and F10 ring the bell and save nothing (F10 still quits), and\n"
    "a link or a name typed at the prompt that cannot be read rings it, unopened;\n"
    "the status line says why. Cut, paste and the moves ring it too.\n"
    "\n"
    "Exit status:\n"
    "  0      a normal end: Esc, F10, or an empty name\n"
    "  1      a wrong command line, a mistake in the TEXT of --import (shown as\n"
    "         TEXT:LINE:COLUMN), output that could not be written, or no terminal\n"
    "         of at least 80 x 24 on standard input and output\n"
    "  2      file not found, also a missing TRACKFILE with --view\n"
    "  3      path not found\n"
    "  4      too many open files\n"
    "  5      access denied\n"
    "  100    short read: a file of fewer than 976 bytes\n"
    "  101    short write: the disk is full\n"
    "  255    Ctrl+C\n"
    "  128+N  ended by signal N (129 also when the terminal went away)\n"
    "A failed file step (2 to 101) while editing prints \"Runtime error NNN at PLACE.\"\n"
    "and the reason on the next line; a TRACKFILE that --view cannot open, --dump\n"
    "and --import print \"quorvax: NAME: MESSAGE\" instead.\n"
    "A signal, a crash, a lost terminal or a failed save leaves unsaved edits in\n"
    "BASE~.!NN beside BASE.!NN, outside its family (not with --view).\n"
    "\n"
    "Full documentation: man quorvax\n"
    "Report bugs to: " QUORVAX_BUG_ADDRESS "\n";

// "-h, --help" or "    --version", with "=ARGUMENT" for an option that takes one.
void FormatOption(const OptionRow& row, char* out, std::size_t size) {
  const char* equals = row.argument != nullptr ? "=" : "";
  const char* argument = row.argument != nullptr ? row.argument : "";
  if (row.letter != 0)
    std::snprintf(out, size, "-%c, --%s%s%s", row.letter, row.name, equals, argument);
  else
    std::snprintf(out, size, "    --%s%s%s", row.name, equals, argument);
}

void PrintHelp() {
  constexpr std::size_t kFormCapacity = 64;
  char forms[kOptionCount][kFormCapacity];
  int width = 2;  // "--", the end of the options
  for (int i = 0; i < kOptionCount; ++i) {
    FormatOption(kOptions[i], forms[i], kFormCapacity);
    width = std::max(width, static_cast<int>(std::strlen(forms[i])));
  }
  std::fputs(kHelpIntroduction, stdout);
  for (int i = 0; i < kOptionCount; ++i) {
    std::printf("  %-*s  ", width, forms[i]);
    for (const char* c = kOptions[i].help; *c != 0; ++c) {
      std::putchar(*c);
      if (*c == '\n') std::printf("  %-*s  ", width, "");
    }
    std::putchar('\n');
  }
  std::printf("  %-*s  %s\n", width, "    --", "end the options: the next argument is TRACKFILE");
  std::fputs(kHelpKeysAndStatus, stdout);
}

void PrintVersion() {
  std::printf(
      "%s %s\n"
      "Copyright (C) %s\n"
      "License MIT: <https://opensource.org/licenses/MIT>.\n"
      "This is free software: you are free to change and redistribute it.\n"
      "There is NO WARRANTY, to the extent permitted by law.\n",
      kProgramName, QUORVAX_VERSION, QUORVAX_COPYRIGHT);
}

// Closes standard output and reports what could not be written (a full disk, a closed
// stream), as GNU tools do, so that `quorvax --help >/dev/full` fails instead of ending as if
// all had been written.
int CloseStandardOutput() {
  const bool failed_before = std::ferror(stdout) != 0;
  errno = 0;
  const bool closed = std::fclose(stdout) == 0;
  if (!failed_before && closed) return 0;
  ReportOutputError(errno);
  return 1;
}

// A command line that names no task the program can do: why, and where to read more.
int RefuseCommandLine(const char* why) {
  std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", kProgramName, why,
               kProgramName);
  return kUsageStatus;
}

// getopt_long's tables, made from kOptions.
struct OptionTables {
  option long_options[kOptionCount + 1] = {};
  char short_options[2 * kOptionCount + 1] = {};
};

OptionTables MakeOptionTables() {
  OptionTables tables;
  int length = 0;
  for (int i = 0; i < kOptionCount; ++i) {
    const OptionRow& row = kOptions[i];
    const int argument = row.argument != nullptr ? required_argument : no_argument;
    tables.long_options[i] = option{row.name, argument, nullptr, row.code};
    if (row.letter == 0) continue;
    tables.short_options[length++] = row.letter;
    if (argument == required_argument) tables.short_options[length++] = ':';
  }
  return tables;
}

}  // namespace

int main(int argc, char** argv) {
  // getopt's messages begin with argv[0]; they name the program the same way however it was
  // started.
  argv[0] = const_cast<char*>(kProgramName);
  const OptionTables tables = MakeOptionTables();
  bool dump = false;
  DumpKind dump_kind = DumpKind::kStrict;
  bool view = false;
  const char* import_text = nullptr;
  int code;
  while ((code = getopt_long(argc, argv, tables.short_options, tables.long_options, nullptr)) !=
         -1) {
    switch (code) {
      case kHelpOption: PrintHelp(); return CloseStandardOutput();
      case kVersionOption: PrintVersion(); return CloseStandardOutput();
      case kDumpOption: dump = true; break;
      case kTextconvOption:
        dump = true;
        dump_kind = DumpKind::kTextconv;
        break;
      case kViewOption: view = true; break;
      case kImportOption: import_text = optarg; break;
      default:  // getopt_long has printed what is wrong
        std::fprintf(stderr, "Try '%s --help' for more information.\n", kProgramName);
        return kUsageStatus;
    }
  }

  // The first name is the track file; any further names are counted but not used.
  const int names = argc - optind;
  const char* first_name = names > 0 ? argv[optind] : "";

  if (view && import_text != nullptr)
    return RefuseCommandLine("--view writes nothing, so it cannot go with --import");
  // The refusals name the option as the user gave it: --textconv is the dump for git.
  const bool textconv = dump_kind == DumpKind::kTextconv;
  if (dump && import_text != nullptr)
    return RefuseCommandLine(textconv ? "--textconv cannot go with --import"
                                      : "--dump cannot go with --import");
  if (dump) {
    if (names == 0)
      return RefuseCommandLine(textconv ? "--textconv takes one or more TRACKFILEs"
                                        : "--dump takes one or more TRACKFILEs");
    return DumpTrackFiles(std::vector<std::string_view>(argv + optind, argv + argc), dump_kind);
  }
  if (import_text != nullptr) {
    if (names != 1) return RefuseCommandLine("--import TEXT takes exactly one TRACKFILE");
    return ImportTrackFile(import_text, first_name);
  }

  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    std::fputs("quorvax: standard input and output must be a terminal\n", stderr);
    return 1;
  }

  SetCommandLine(names, first_name);
  ViewOnly = view;
  StartTerminal();
  RunProgram();
}
