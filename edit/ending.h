// How the grid editor and the cell editor end: the one rule both follow.
#pragma once

// Each of the two editors holds the code of the key it read last (for an extended key, its scan
// code). Its ending keys replace that code by kFirstEnd or kSecondEnd, and the editor ends as
// soon as the code it holds is one of the two:
//
//                 kFirstEnd (1)                kSecondEnd (2)
//   grid editor   F9: open another file        Esc, F10 (after saving): quit
//   cell editor   F10: keep the edit           F9: drop the edit
//
// So a key whose own code is 1 or 2 ends the editor as well: Ctrl+A as the first ending key does,
// Ctrl+B as the second, and likewise an extended key whose scan code is 1 or 2. That is meant,
// not a coincidence of numbers to be tidied away: users end both editors with Ctrl+A and Ctrl+B.
// None of these keys saves.
constexpr int kFirstEnd = 1;
constexpr int kSecondEnd = 2;

// True when the code an editor holds after a key ends it.
constexpr bool HeldCodeEndsEditor(int held) {
  return held == kFirstEnd || held == kSecondEnd;
}
