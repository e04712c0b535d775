// The one-line input of the name and link number prompts.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/text.h"
#include "edit/field_editor.h"

// Edits a text of at most width characters at the cursor, showing the free positions shaded.
// Returns the edited text on Enter and the default, unchanged, on Esc. Starts in insert mode;
// writes only inside the field and changes neither colours nor the cursor shape. F1 and Ctrl+G
// show the help of the place, the prompt that reads the text.
Text<255> LineInput(std::string_view default_text, std::uint16_t width, Place place);

// The same input for a prompt that Esc cancels: true with the text in typed on Enter, false on
// Esc, with typed left as it was.
bool LineInputAccepted(std::string_view default_text, std::uint16_t width, Place place,
                       Text<255>& typed);
