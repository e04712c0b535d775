#include "console/terminal/runs.h"

#include <cstdlib>
#include <cstring>

namespace {

enum class Repeats { kNone, kOneByteGlyphs, kAll };

struct RunRules {
  Repeats repeats = Repeats::kNone;
  bool erases = false;             // the entry has ech
  bool erases_background = false;  // and its erase takes the current background
};

RunRules Rules;

bool IsSet(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && value[0] != '\0';
}

bool EnvironmentStartsWith(const char* variable, const char* start) {
  const char* value = std::getenv(variable);
  return value != nullptr && std::strncmp(value, start, std::strlen(start)) == 0;
}

Repeats RepeatsHere() {
  if (Entry.repeat == nullptr || IsSet("QUORVAX_NO_REPEAT")) return Repeats::kNone;
  if (EnvironmentStartsWith("COLORTERM", "rxvt")) return Repeats::kNone;
  if (IsSet("TMUX")) return Repeats::kOneByteGlyphs;
  return Repeats::kAll;
}

// kitty erases in the current background, although its entry lacks bce.
bool EraseTakesBackground() {
  return Entry.back_colour_erase || EnvironmentStartsWith("TERM", "xterm-kitty") ||
         IsSet("KITTY_WINDOW_ID");
}

}  // namespace

void PrepareRuns() {
  Rules.repeats = RepeatsHere();
  Rules.erases = Entry.erase_characters != nullptr;
  Rules.erases_background = EraseTakesBackground();
}

Bytes RepeatAfterGlyph(const Look& look, int count) {
  const bool can = Rules.repeats == Repeats::kAll ||
                   (Rules.repeats == Repeats::kOneByteGlyphs && look.length == 1);
  if (!can || count < 2) return Bytes{};
  // rep takes the character itself and the count in all; the character comes first, and the
  // rest is the repeat, which works as well after a glyph of several bytes.
  const Bytes whole = Expand(Entry.repeat, 'x', count);
  if (whole.length < 2 || whole.data[0] != 'x') return Bytes{};
  Bytes rest;
  AppendBytes(rest, whole.data + 1, whole.length - 1);
  return rest;
}

Bytes EraseRun(const Look& look, int count) {
  const bool blank = look.length == 1 && look.text[0] == ' ' && !look.line_drawing;
  const bool background_shows = look.background < 0 || Rules.erases_background;
  if (!Rules.erases || !blank || look.reverse || !background_shows || count < 1) return Bytes{};
  return Expand(Entry.erase_characters, count);
}
