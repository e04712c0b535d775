#include "edit/cell_editor.h"

#include <cstring>

#include "console/backend.h"
#include "console/keys.h"
#include "console/screen.h"
#include "edit/line_input.h"
#include "edit/select.h"
#include "screen/cursor.h"
#include "screen/frame.h"
#include "track/table.h"

namespace {

constexpr unsigned char kBell = 7;
constexpr unsigned char kCarriageReturnMark = 174;  // how a typed Enter is stored

// One edit: the width w, the text length n, the cursor position p (1-based) and the cell.
struct CellField {
  int width = 1;
  int n = 0;
  int p = 1;
  int x0 = 1;
  int y0 = 1;
};

unsigned char& Byte(int position) {
  return EditBuffer[position - 1];
}

// Shows a byte of the text: as its glyph, so that a control byte loaded from a file never moves
// the cursor off the cell, and a Reply String's 13 as «.
void Show(const CellField& field, unsigned char byte) {
  WriteGlyph(CellGlyph(field.width == kReplyStringWidth ? 2 : 1, byte));
}

void ShowRange(const CellField& field, int from, int to) {
  for (int i = from; i <= to; ++i) Show(field, Byte(i));
}

void StepLeft() {
  GotoXY(WhereX() - 1, WhereY());
}

void TypeCharacter(CellField& field, unsigned char c) {
  const int w = field.width;
  if (field.n == w && field.p == w) {
    Byte(w) = c;
    Show(field, c);
  } else if (field.p == field.n + 1) {
    Byte(field.n + 1) = c;
    Show(field, c);
    ++field.n;
    if (field.p < w) ++field.p;
  } else if (!InsertMode) {
    Byte(field.p) = c;
    Show(field, c);
    ShowRange(field, field.p + 1, field.n);
    ++field.p;
  } else {
    const int last = field.n < w ? field.n : w - 1;  // a full cell loses its last character
    for (int i = last; i >= field.p; --i) Byte(i + 1) = Byte(i);
    Byte(field.p) = c;
    field.n = last + 1;
    GotoXY(field.x0, field.y0);
    ShowRange(field, 1, field.n);
    ++field.p;
  }
}

void Backspace(CellField& field) {
  if (field.n == 0 || field.p == 1) {
    WriteChar(kBell);
  } else if (field.p == field.n + 1) {
    Byte(field.n) = 0;
    StepLeft();
    WriteGlyph(kEmptyMark);
    --field.n;
    --field.p;
  } else if (field.n == field.width && field.p == field.width) {
    Byte(field.width) = 0;
    WriteGlyph(kEmptyMark);
    --field.n;
  } else {
    StepLeft();
    ShowRange(field, field.p, field.n);
    WriteGlyph(kEmptyMark);
    for (int i = field.p; i <= field.n; ++i) Byte(i - 1) = Byte(i);
    Byte(field.n) = 0;
    --field.n;
    --field.p;
  }
}

void Delete(CellField& field) {
  if (field.n == 0) {
    WriteChar(kBell);
  } else if (field.p <= field.n) {
    ShowRange(field, field.p + 1, field.n);
    WriteGlyph(kEmptyMark);
    for (int i = field.p + 1; i <= field.n; ++i) Byte(i - 1) = Byte(i);
    Byte(field.n) = 0;
    --field.n;
  }
}

// Acts on an extended key; returns the code to hold (an end code for F10 and F9).
int ExtendedKey(CellField& field, int scan) {
  switch (scan) {
    case kScanDel: Delete(field); break;
    case kScanIns:
      InsertMode = !InsertMode;
      ApplyEditCursor();
      break;
    case kScanLeft:
      if (field.p > 1) --field.p;
      break;
    case kScanRight:
      if (field.p <= field.n && field.p < field.width) ++field.p;
      break;
    case kScanHome: field.p = 1; break;
    case kScanEnd: field.p = field.n + 1 < field.width ? field.n + 1 : field.width; break;
    case kScanF10: return kEditAccept;
    case kScanF9: return kEditCancel;
    default: break;
  }
  return scan;
}

// Acts on one key; returns the code to hold.
int ActOnKey(CellField& field, int key) {
  if (key == kKeyExtended) return ExtendedKey(field, ReadKey());
  if (key == kKeyBackspace)
    Backspace(field);
  else if (key == kKeyEnter)
    TypeCharacter(field, kCarriageReturnMark);
  else if (key == kKeyEsc || (key >= 32 && key <= 126))
    TypeCharacter(field, static_cast<unsigned char>(key));
  return key;
}

}  // namespace

void EditCellField(std::uint16_t width) {
  CellField field;
  field.width = width < 1 ? 1 : width > kEditBufferSize ? kEditBufferSize : width;
  field.x0 = WhereX();
  field.y0 = WhereY();
  while (field.n < kEditBufferSize && Byte(field.n + 1) != 0) {
    ++field.n;
    if (field.n <= field.width) Show(field, Byte(field.n));
  }
  if (field.n > field.width) field.n = field.width;  // never more than the cell holds
  InsertMode = false;
  for (int i = field.n; i < field.width; ++i) WriteGlyph(kEmptyMark);
  field.p = field.n + 1 < field.width ? field.n + 1 : field.width;
  int held = 0;
  do {
    GotoXY(field.x0 + field.p - 1, field.y0);
    held = ActOnKey(field, ReadKey());
  } while (held != kEditAccept && held != kEditCancel);
  if (held == kEditCancel) std::memcpy(EditBuffer, SavedBuffer, sizeof EditBuffer);
}
