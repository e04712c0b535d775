/*
 * Holds the argument count and first argument in file-wide state; until SetCommandLine runs, the
 * count reads 0.
 */
#include "console/command_line.h"

#include "console/text.h"

namespace {

int argument_count = 0;
Text<255> first_argument;

}  // namespace

void SetCommandLine(int count, std::string_view first) {
  argument_count = count;
  SetText(first_argument, first);
}

int ArgumentCount() {
  return argument_count;
}
std::string_view FirstArgument() {
  return TextView(first_argument);
}
