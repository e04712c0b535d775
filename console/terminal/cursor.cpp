#include "console/terminal/cursor.h"

#include <cstdlib>
#include <cstring>

#include "console/terminal/answers.h"
#include "console/terminal/output.h"

volatile std::sig_atomic_t CursorStyleChanged = 0;

namespace {

enum class Visibility { kUnknown, kHidden, kNormal, kVeryVisible };

// How the terminal takes a cursor shape.
enum class Styling {
  kNone,          // it does not: the block is cvvis
  kEntry,         // the entry's Ss
  kDecscusr,      // DECSCUSR, which the entry does not list but the terminal takes
  kLinuxConsole,  // CSI ? n c
};

Styling styling = Styling::kNone;
Visibility visibility = Visibility::kUnknown;
// The DECSCUSR style or Linux cursor size of ours in effect; 0: the user's own; -1: one of ours
// may be in effect, but which is not known.
int style = 0;

// The sequences that give the cursor each DECSCUSR style (0 to 6), prepared at start so that a
// signal handler can send the user's back; on the Linux console only the default size (0).
constexpr int kStyles = 7;
Bytes style_sequences[kStyles];
// The style to give back where the terminal has not said which it had (AnsweredCursorStyle).
int unanswered_style = 0;

// Entries of terminals that take DECSCUSR without listing it (as Ss), by the start of the name.
constexpr const char* kDecscusrEntries[] = {
    "xterm", "rxvt-unicode", "mlterm", "kitty", "alacritty", "st-",
    "foot",  "vte",          "gnome",  "tmux",  "wezterm",   "iterm",
};

// Entries of terminals that do not take it, whatever the environment says: the VT terminals,
// GNU screen (which drops it; the screen entries inside tmux are tmux's own), the BSD and Sun
// consoles, and dumb ones.
constexpr const char* kPlainEntries[] = {
    "vt52", "vt1", "vt2", "vt3", "vt4", "vt5", "screen", "cons", "sun", "dumb",
};

// What the emulators put into the environment of their shells: the variable and the start of
// its value (empty: any value). tmux passes the shape on to the terminal it runs in.
struct EmulatorMark {
  const char* variable;
  const char* value;
};

constexpr EmulatorMark kDecscusrEmulators[] = {
    {"KITTY_WINDOW_ID", ""},
    {"ALACRITTY_WINDOW_ID", ""},
    {"ALACRITTY_LOG", ""},
    {"MLTERM", ""},
    {"XTERM_VERSION", ""},
    {"COLORTERM", "rxvt"},
    {"TERM_PROGRAM", "iTerm.app"},
    {"TERM_PROGRAM", "WezTerm"},
    {"TERM_PROGRAM", "vscode"},
    {"TERM_PROGRAM", "tmux"},
    {"TMUX", ""},
    {"WT_SESSION", ""},
};

// VTE from 0.39 on, Konsole from 18.07 on, by their version numbers.
struct EmulatorVersion {
  const char* variable;
  long first;
};

constexpr EmulatorVersion kDecscusrVersions[] = {
    {"VTE_VERSION", 3900},
    {"KONSOLE_VERSION", 180700},
};

bool StartsWith(const char* text, const char* start) {
  return std::strncmp(text, start, std::strlen(start)) == 0;
}

template <std::size_t N>
bool NameStartsWithAny(const char* name, const char* const (&starts)[N]) {
  for (const char* start : starts)
    if (StartsWith(name, start)) return true;
  return false;
}

bool IsSet(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && value[0] != '\0';
}

bool EnvironmentNamesDecscusrEmulator() {
  for (const EmulatorMark& mark : kDecscusrEmulators) {
    const char* value = std::getenv(mark.variable);
    if (value != nullptr && value[0] != '\0' && StartsWith(value, mark.value)) return true;
  }
  for (const EmulatorVersion& version : kDecscusrVersions) {
    const char* value = std::getenv(version.variable);
    if (value != nullptr && std::strtol(value, nullptr, 10) >= version.first) return true;
  }
  return false;
}

// Whether a terminal whose entry lacks Ss takes DECSCUSR. Inside GNU screen (STY without TMUX)
// the shape would not get through, whichever terminal runs it.
bool TakesDecscusr() {
  const char* term = std::getenv("TERM");
  if (term == nullptr) term = "";
  const bool in_tmux = IsSet("TMUX");
  if (IsSet("STY") && !in_tmux) return false;
  if (NameStartsWithAny(term, kPlainEntries) && !(in_tmux && StartsWith(term, "screen")))
    return false;
  if (std::strcmp(term, "st") == 0 || NameStartsWithAny(term, kDecscusrEntries)) return true;
  return EnvironmentNamesDecscusrEmulator();
}

// The user's cursor style where the terminal does not answer the question (or has not yet):
// urxvt, mlterm and xterm show a steady block unless told otherwise, and take DECSCUSR 0 as a
// blinking one, so they get the steady block (2). Everywhere else 0 is the terminal's own
// default: the one the user configured in kitty, VTE, alacritty and st, and tmux's, which
// passes on the outer terminal's.
int UnansweredStyle() {
  if (IsSet("TMUX")) return 0;
  const char* term = std::getenv("TERM");
  const char* colour_term = std::getenv("COLORTERM");
  if (term != nullptr && (StartsWith(term, "rxvt") || StartsWith(term, "mlterm"))) return 2;
  if (colour_term != nullptr && StartsWith(colour_term, "rxvt")) return 2;
  return IsSet("MLTERM") || IsSet("XTERM_VERSION") ? 2 : 0;
}

// DECSCUSR styles: 0 the terminal's default, 3 blinking underline, 1 blinking block.
int DecscusrStyle(CursorLook look) {
  return look == CursorLook::kOverwrite ? 3 : look == CursorLook::kInsert ? 1 : 0;
}

// The Linux console's cursor sizes: 2 underline, 6 full block, 0 default.
int LinuxCursorSize(CursorLook look) {
  return look == CursorLook::kOverwrite ? 2 : look == CursorLook::kInsert ? 6 : 0;
}

// "CSI Ps SP q" for a terminal whose entry does not list it, and the Linux console's
// "CSI ? n c", which its entry does not name either: the sequences this unit writes itself.
Bytes DecscusrSequence(int decscusr_style) {
  Bytes bytes;
  const char sequence[] = {'\033', '[', static_cast<char>('0' + decscusr_style), ' ', 'q'};
  AppendWhole(bytes, std::string_view(sequence, sizeof sequence));
  return bytes;
}

Bytes LinuxCursorSizeSequence(int size) {
  Bytes bytes;
  const char sequence[] = {'\033', '[', '?', static_cast<char>('0' + size), 'c'};
  AppendWhole(bytes, std::string_view(sequence, sizeof sequence));
  return bytes;
}

Bytes StyleSequence(int wanted) {
  switch (styling) {
    case Styling::kEntry: return Expand(Capabilities.cursor_style, wanted);
    case Styling::kDecscusr: return DecscusrSequence(wanted);
    case Styling::kLinuxConsole: return LinuxCursorSizeSequence(wanted);
    case Styling::kNone: break;
  }
  return Bytes{};
}

void PrepareStyleSequences() {
  const int count = styling == Styling::kLinuxConsole ? 1 : kStyles;
  for (int i = 0; i < count; ++i) style_sequences[i] = StyleSequence(i);
  unanswered_style = styling == Styling::kLinuxConsole ? 0 : UnansweredStyle();
}

void SetVisibility(Visibility wanted) {
  if (wanted == visibility) return;
  if (wanted == Visibility::kHidden) {
    OutputCapability(Capabilities.cursor_hidden);
  } else {
    // cvvis alone need not make a hidden cursor visible (screen's only changes its blinking).
    if (wanted == Visibility::kNormal || visibility != Visibility::kNormal)
      OutputCapability(Capabilities.cursor_shown);
    if (wanted == Visibility::kVeryVisible) OutputCapability(Capabilities.cursor_very_visible);
    // The Linux console's cnorm resets the cursor size.
    if (styling == Styling::kLinuxConsole) {
      style = 0;
      CursorStyleChanged = 0;
    }
  }
  visibility = wanted;
}

// The first style of ours is preceded by the question which style the user has, so that it can
// be given back; the terminal answers before it takes ours.
void SetStyle(int wanted) {
  if (wanted == style) return;
  if (wanted != 0 && styling != Styling::kLinuxConsole) AskForCursorStyle();
  Output(wanted == 0 ? CursorStyleReset() : StyleSequence(wanted));
  style = wanted;
  CursorStyleChanged = style != 0;
}

}  // namespace

void PrepareCursor() {
  if (Capabilities.cursor_style != nullptr)
    styling = Styling::kEntry;
  else if (Capabilities.linux_console)
    styling = Styling::kLinuxConsole;
  else
    styling = TakesDecscusr() ? Styling::kDecscusr : Styling::kNone;
  PrepareStyleSequences();
}

bool CursorTakesDecscusr() {
  return styling == Styling::kEntry || styling == Styling::kDecscusr;
}

void SetCursorLook(CursorLook look) {
  if (look == CursorLook::kHidden) {
    SetVisibility(Visibility::kHidden);
    return;
  }
  if (styling == Styling::kNone) {
    SetVisibility(look == CursorLook::kInsert ? Visibility::kVeryVisible : Visibility::kNormal);
    return;
  }
  SetVisibility(Visibility::kNormal);
  SetStyle(styling == Styling::kLinuxConsole ? LinuxCursorSize(look) : DecscusrStyle(look));
}

void ForgetCursorLook() {
  visibility = Visibility::kUnknown;
  if (style != 0) style = -1;  // sent again, whatever it is
}

const Bytes& CursorStyleReset() {
  const int answered = AnsweredCursorStyle;
  const bool known = styling != Styling::kLinuxConsole && answered >= 0 && answered < kStyles;
  return style_sequences[known ? answered : unanswered_style];
}

void NoteCursorStyleReset() {
  style = 0;
  CursorStyleChanged = 0;
}
