// The keys that end both the grid editor and the cell editor, beside each editor's own ending
// keys. Each editor's key table lists them by name:
//
//                 ends as the grid's F9            ends as the grid's Esc
//                 and the cell editor's F10        and the cell editor's F9
//   keys          Ctrl+A, extended scan code 1     Ctrl+B, extended scan code 2
//
// Users end both editors with Ctrl+A and Ctrl+B, so these stay. In the grid they save nothing;
// in the cell editor Ctrl+A keeps the edit and Ctrl+B drops it.
#pragma once

#include "console/keys.h"

// The extended keys whose scan code is the code of Ctrl+A (1) or of Ctrl+B (2): the editors end
// on the code alone, so these end them as Ctrl+A and Ctrl+B do. A PC keyboard sends 0, 1 for
// Alt+Esc; no terminal key is read as either, but a keyboard that sends them ends the editors
// with them.
constexpr int kScanAsCtrlA = kKeyCtrlA;
constexpr int kScanAsCtrlB = kKeyCtrlB;
