#include "console/terminal/runs.h"

#include <cstdlib>
#include <cstring>

#include "console/screen.h"

namespace {

enum class Repeats { kNone, kOneByteGlyphs, kAll };

struct RunRules {
  Repeats repeats = Repeats::kNone;
  bool erases = false;             // the entry has ech
  bool erases_background = false;  // and its erase takes the current background
};

RunRules Rules;

// Expanded sequences by count, each worked out the first time it is needed (a run lies within
// one row of the model).
struct ExpandedByCount {
  bool known[kScreenColumns + 1] = {};
  Bytes bytes[kScreenColumns + 1];
};

ExpandedByCount repeats_after_glyph;
ExpandedByCount erases;

const Bytes kNothing{};

bool IsSet(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && value[0] != '\0';
}

bool EnvironmentStartsWith(const char* variable, const char* start) {
  const char* value = std::getenv(variable);
  return value != nullptr && std::strncmp(value, start, std::strlen(start)) == 0;
}

Repeats RepeatsHere() {
  if (Capabilities.repeat == nullptr || IsSet("QUORVAX_NO_REPEAT")) return Repeats::kNone;
  if (EnvironmentStartsWith("COLORTERM", "rxvt")) return Repeats::kNone;
  if (IsSet("TMUX")) return Repeats::kOneByteGlyphs;
  return Repeats::kAll;
}

// kitty erases in the current background, although its entry lacks bce.
bool EraseTakesBackground() {
  return Capabilities.back_colour_erase || EnvironmentStartsWith("TERM", "xterm-kitty") ||
         IsSet("KITTY_WINDOW_ID");
}

// rep takes the character itself and the count in all; the character comes first, and the rest
// is the repeat, which works as well after a glyph of several bytes.
Bytes ExpandRepeat(int count) {
  const Bytes whole = Expand(Capabilities.repeat, 'x', count);
  Bytes rest;
  const std::string_view sequence = TextView(whole);
  if (sequence.size() >= 2 && sequence[0] == 'x') AppendWhole(rest, sequence.substr(1));
  return rest;
}

Bytes ExpandErase(int count) {
  return Expand(Capabilities.erase_characters, count);
}

const Bytes& Cached(ExpandedByCount& cache, int count, Bytes (*expand)(int)) {
  if (!cache.known[count]) {
    cache.bytes[count] = expand(count);
    cache.known[count] = true;
  }
  return cache.bytes[count];
}

}  // namespace

void PrepareRuns() {
  Rules.repeats = RepeatsHere();
  Rules.erases = Capabilities.erase_characters != nullptr;
  Rules.erases_background = EraseTakesBackground();
  for (bool& known : repeats_after_glyph.known) known = false;
  for (bool& known : erases.known) known = false;
}

const Bytes& RepeatAfterGlyph(const Look& look, int count) {
  const bool can = Rules.repeats == Repeats::kAll ||
                   (Rules.repeats == Repeats::kOneByteGlyphs && look.length == 1);
  if (!can || count < 2 || count > kScreenColumns) return kNothing;
  return Cached(repeats_after_glyph, count, ExpandRepeat);
}

const Bytes& EraseRun(const Look& look, int count) {
  const bool blank = look.length == 1 && look.text[0] == ' ' && !look.line_drawing;
  const bool background_shows = look.background < 0 || Rules.erases_background;
  if (!Rules.erases || !blank || look.reverse || !background_shows || count < 1 ||
      count > kScreenColumns)
    return kNothing;
  return Cached(erases, count, ExpandErase);
}
