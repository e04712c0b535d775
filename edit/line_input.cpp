/*
 * Runs the field editor on a zeroed local buffer and copies the text out only when the edit is
 * accepted, so a cancelled one leaves the caller's text alone.
 */
#include "edit/line_input.h"

#include <cstring>

#include "edit/field_editor.h"

namespace {

constexpr int kMostCharacters = 255;

}  // namespace

bool LineInputAccepted(std::string_view default_text, std::uint16_t width, Place place,
                       Text<255>& typed) {
  const FieldRules rules{FieldEnding::kByEnterOrEsc, /*starts_in_insert=*/true,
                         /*shows_mode=*/false, /*glyph_column=*/0, place};
  // Keeps the field inside bytes: a width of 0 becomes 1, and 300 becomes 255.
  const int w = width < 1 ? 1 : width > kMostCharacters ? kMostCharacters : width;
  const std::string_view shown = default_text.substr(0, static_cast<std::size_t>(w));
  unsigned char bytes[kMostCharacters] = {};
  std::memcpy(bytes, shown.data(), shown.size());
  int length = static_cast<int>(shown.size());
  if (EditField(bytes, w, length, rules) != FieldEnd::kAccepted) return false;
  SetText(typed,
          std::string_view(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length)));
  return true;
}

Text<255> LineInput(std::string_view default_text, std::uint16_t width, Place place) {
  Text<255> result;
  // Takes the whole default, not the part cut to the field: with "123" and width 2 the field
  // starts as "12", but Esc returns "123".
  if (!LineInputAccepted(default_text, width, place, result)) SetText(result, default_text);
  return result;
}
