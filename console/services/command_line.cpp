/*
 * Holds the view flag, and the argument count and text view that SetCommandLine stores for the
 * getters.
 */
#include "console/services/command_line.h"

bool ViewOnly = false;

namespace {

int argument_count = 0;
std::string_view first_argument;

}  // namespace

void SetCommandLine(int count, std::string_view first) {
  argument_count = count;
  first_argument = first;
}

int ArgumentCount() {
  return argument_count;
}
std::string_view FirstArgument() {
  return first_argument;
}
