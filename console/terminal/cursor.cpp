#include "console/terminal/cursor.h"

#include "console/terminal/output.h"

volatile std::sig_atomic_t CursorStyleChanged = 0;

namespace {

enum class Visibility { kUnknown, kHidden, kNormal, kVeryVisible };

Visibility visibility = Visibility::kUnknown;
// The DECSCUSR style or Linux cursor size of ours in effect; 0: the default; -1: one of ours
// may be in effect, but which is not known.
int style = 0;

struct ShapeLook {
  std::uint16_t shape;
  CursorLook look;
};

// The editor's overwrite shapes (colour, monochrome) and insert shapes (colour, monochrome).
constexpr ShapeLook kShapeLooks[] = {
    {0x0607, CursorLook::kUnderline},
    {0x0B0C, CursorLook::kUnderline},
    {0x0004, CursorLook::kBlock},
    {0x090C, CursorLook::kBlock},
};

// DECSCUSR styles: 0 the terminal's default, 3 blinking underline, 1 blinking block.
int DecscusrStyle(CursorLook look) {
  return look == CursorLook::kUnderline ? 3 : look == CursorLook::kBlock ? 1 : 0;
}

// The Linux console's cursor sizes: 2 underline, 6 full block, 0 default.
int LinuxCursorSize(CursorLook look) {
  return look == CursorLook::kUnderline ? 2 : look == CursorLook::kBlock ? 6 : 0;
}

// The Linux console changes its cursor size with "CSI ? n c", which its terminfo entry does not
// name; this is the one sequence the backend writes itself.
Bytes LinuxCursorSizeSequence(int size) {
  Bytes bytes;
  const char sequence[] = {'\033', '[', '?', static_cast<char>('0' + size), 'c'};
  AppendBytes(bytes, sequence, sizeof sequence);
  return bytes;
}

bool StylesCursor() {
  return Entry.cursor_style != nullptr || Entry.linux_console;
}

void SetVisibility(Visibility wanted) {
  if (wanted == visibility) return;
  if (wanted == Visibility::kHidden) {
    OutputCapability(Entry.cursor_hidden);
  } else {
    // cvvis alone need not make a hidden cursor visible (screen's only changes its blinking).
    if (wanted == Visibility::kNormal || visibility != Visibility::kNormal)
      OutputCapability(Entry.cursor_shown);
    if (wanted == Visibility::kVeryVisible) OutputCapability(Entry.cursor_very_visible);
    // The Linux console's cnorm resets the cursor size.
    if (Entry.linux_console) {
      style = 0;
      CursorStyleChanged = 0;
    }
  }
  visibility = wanted;
}

void SetStyle(int wanted) {
  if (wanted == style) return;
  if (Entry.cursor_style != nullptr)
    Output(Expand(Entry.cursor_style, wanted));
  else if (Entry.linux_console)
    Output(LinuxCursorSizeSequence(wanted));
  style = wanted;
  CursorStyleChanged = style != 0;
}

}  // namespace

CursorLook LookOfShape(std::uint16_t shape) {
  if ((shape >> 8) & 0x20) return CursorLook::kHidden;
  for (const ShapeLook& entry : kShapeLooks)
    if (entry.shape == shape) return entry.look;
  return CursorLook::kNormal;
}

void SetCursorLook(CursorLook look) {
  if (look == CursorLook::kHidden) {
    SetVisibility(Visibility::kHidden);
    return;
  }
  const bool very_visible = look == CursorLook::kBlock && !StylesCursor();
  SetVisibility(very_visible ? Visibility::kVeryVisible : Visibility::kNormal);
  if (Entry.cursor_style != nullptr)
    SetStyle(DecscusrStyle(look));
  else if (Entry.linux_console)
    SetStyle(LinuxCursorSize(look));
}

void ForgetCursorLook() {
  visibility = Visibility::kUnknown;
  if (style != 0) style = -1;  // sent again, whatever it is
}

Bytes CursorStyleReset() {
  if (Entry.cursor_style != nullptr) return Expand(Entry.cursor_style, 0);
  if (Entry.linux_console) return LinuxCursorSizeSequence(0);
  return Bytes{};
}

void NoteCursorStyleReset() {
  style = 0;
  CursorStyleChanged = 0;
}
