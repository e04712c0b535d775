#include "edit/field_editor.h"

#include <optional>

#include "console/backend.h"
#include "console/screen.h"
#include "edit/ending.h"
#include "edit/help.h"
#include "screen/cells.h"
#include "screen/cursor.h"
#include "screen/status_line.h"

bool InsertMode = true;

namespace {

constexpr unsigned char kBell = 7;  // written to sound the bell at a refused key

unsigned char& Byte(FieldEdit& field, int position) {
  return field.bytes[position - 1];
}

// Shows a byte of the text. In a cell it is drawn as the cell's glyph, so that a control byte
// loaded from a file never moves the cursor off the cell.
void Show(const FieldEdit& field, unsigned char byte) {
  if (field.rules.glyph_column == 0)
    WriteChar(byte);
  else
    WriteGlyph(CellGlyph(field.rules.glyph_column, byte));
}

void ShowRange(FieldEdit& field, int from, int to) {
  for (int i = from; i <= to; ++i) Show(field, Byte(field, i));
}

void StepLeft() {
  GotoXY(WhereX() - 1, WhereY());
}

void MoveToCursor(const FieldEdit& field) {
  GotoXY(field.x0 + field.p - 1, field.y0);
}

// Moves positions from..to one position left, over the one before from, and zeroes position to.
void CloseUp(FieldEdit& field, int from, int to) {
  for (int i = from; i <= to; ++i) Byte(field, i - 1) = Byte(field, i);
  Byte(field, to) = 0;
}

void Type(FieldEdit& field, unsigned char c) {
  const int w = field.width;
  if (field.n == w && field.p == w) {
    Byte(field, w) = c;
    Show(field, c);
  } else if (field.p == field.n + 1) {
    Byte(field, field.n + 1) = c;
    Show(field, c);
    ++field.n;
    if (field.p < w) ++field.p;
  } else if (!InsertMode) {
    Byte(field, field.p) = c;
    Show(field, c);
    ShowRange(field, field.p + 1, field.n);
    ++field.p;
  } else {
    const int last = field.n < w ? field.n : w - 1;  // a full field loses its last character
    for (int i = last; i >= field.p; --i) Byte(field, i + 1) = Byte(field, i);
    Byte(field, field.p) = c;
    field.n = last + 1;
    GotoXY(field.x0, field.y0);
    ShowRange(field, 1, field.n);
    ++field.p;
  }
}

void Backspace(FieldEdit& field) {
  if (field.n == 0 || field.p == 1) {
    WriteChar(kBell);
  } else if (field.p == field.n + 1) {
    Byte(field, field.n) = 0;
    StepLeft();
    WriteGlyph(kEmptyMark);
    --field.n;
    --field.p;
  } else if (field.n == field.width && field.p == field.width) {
    Byte(field, field.width) = 0;
    WriteGlyph(kEmptyMark);
    --field.n;
  } else {
    StepLeft();
    ShowRange(field, field.p, field.n);
    WriteGlyph(kEmptyMark);
    CloseUp(field, field.p, field.n);
    --field.n;
    --field.p;
  }
}

void Delete(FieldEdit& field) {
  if (field.n == 0) {
    WriteChar(kBell);
  } else if (field.p <= field.n) {
    ShowRange(field, field.p + 1, field.n);
    WriteGlyph(kEmptyMark);
    CloseUp(field, field.p + 1, field.n);
    --field.n;
  }
}

// The cell editor shows its mode as the cursor's shape and as a word on the status line.
void ShowMode(const FieldEdit& field) {
  if (!field.rules.shows_mode) return;
  ApplyEditCursor(InsertMode);
  DrawEditMode(InsertMode);
}

// A paste: its printable characters are typed one by one, each at the cursor as a typed key
// would be; line breaks, Esc and the other control characters are dropped, so no part of it can
// end the edit.
void TypePaste(FieldEdit& field) {
  for (int code = ReadPastedCharacter(); code >= 0; code = ReadPastedCharacter()) {
    if (!IsPrintableCharacter(code)) continue;
    MoveToCursor(field);
    Type(field, static_cast<unsigned char>(code));
  }
}

// Acts on an extended key by its scan code; the keys that do not edit do nothing. Every key but
// the help's ends a notice on the status line.
void ActOnScan(FieldEdit& field, int scan) {
  if (scan != kScanF1) EndNotice();
  switch (scan) {
    case kScanDel:
    case kScanShiftDel: Delete(field); break;  // Shift+Del cuts only in the grid
    case kScanF1: ShowHelp(field.rules.place); break;
    case kScanIns:
      InsertMode = !InsertMode;
      ShowMode(field);
      break;
    case kScanPaste: TypePaste(field); break;
    case kScanLeft:
      if (field.p > 1) --field.p;
      break;
    case kScanRight:
      if (field.p <= field.n && field.p < field.width) ++field.p;
      break;
    case kScanHome: field.p = 1; break;
    case kScanEnd: field.p = field.n + 1 < field.width ? field.n + 1 : field.width; break;
    default: break;
  }
}

// The byte a key types, or -1 when it types nothing: the printable characters 32-126, and in
// the cell editor Enter and Esc too.
int TypedByte(const FieldEdit& field, int key) {
  if (IsPrintableCharacter(key)) return key;
  if (field.rules.ending == FieldEnding::kByF10OrF9) {
    if (key == kKeyEnter) return kStoredEnter;
    if (key == kKeyEsc) return kStoredEsc;
  }
  return -1;
}

bool IsCharacterBeyondAscii(int key) {
  return key >= kFirstCharacterBeyondAscii && key <= kLastCharacterBeyondAscii;
}

// Acts on a key that is not extended; control characters other than Backspace do nothing. A
// character beyond ASCII is not typed, and the bell says so: --import writes such bytes.
void ActOnCharacter(FieldEdit& field, int key) {
  if (key != kKeyCtrlG) EndNotice();
  const int typed = TypedByte(field, key);
  if (key == kKeyBackspace)
    Backspace(field);
  else if (key == kKeyCtrlG)
    ShowHelp(field.rules.place);
  else if (typed >= 0)
    Type(field, static_cast<unsigned char>(typed));
  else if (IsCharacterBeyondAscii(key))
    WriteChar(kBell);
}

// The cell editor's keys by their first code: F10 keeps the edit and F9 drops it; Ctrl+A and the
// extended key with scan code 1 keep it as F10 does, Ctrl+B and scan code 2 drop it as F9 does
// (edit/ending.h). Every other key edits. Returns how the edit ends, or nothing when it goes on.
std::optional<FieldEnd> ActOnCellEditorKey(FieldEdit& field, int key) {
  switch (key) {
    case kKeyCtrlA: return FieldEnd::kAccepted;
    case kKeyCtrlB: return FieldEnd::kCancelled;
    case kKeyExtended: break;
    default: ActOnCharacter(field, key); return std::nullopt;
  }
  const int scan = ReadKey();
  switch (scan) {
    case kScanF10: return FieldEnd::kAccepted;
    case kScanF9: return FieldEnd::kCancelled;
    case kScanAsCtrlA: return FieldEnd::kAccepted;
    case kScanAsCtrlB: return FieldEnd::kCancelled;
    default: ActOnScan(field, scan); return std::nullopt;
  }
}

// The line input's keys by their first code: Enter accepts and Esc gives the default back; every
// other key edits, and Ctrl+A, Ctrl+B and the function keys do nothing.
std::optional<FieldEnd> ActOnLineInputKey(FieldEdit& field, int key) {
  switch (key) {
    case kKeyEnter: return FieldEnd::kAccepted;
    case kKeyEsc: return FieldEnd::kCancelled;
    case kKeyExtended: ActOnScan(field, ReadKey()); return std::nullopt;
    default: ActOnCharacter(field, key); return std::nullopt;
  }
}

}  // namespace

FieldEdit StartFieldEdit(unsigned char* bytes, int width, int length, const FieldRules& rules) {
  FieldEdit field{bytes, width, length, 1, WhereX(), WhereY(), rules};
  ShowRange(field, 1, field.n);
  InsertMode = rules.starts_in_insert;
  for (int i = field.n; i < field.width; ++i) WriteGlyph(kEmptyMark);
  ShowMode(field);
  field.p = field.n + 1 < field.width ? field.n + 1 : field.width;
  return field;
}

std::optional<FieldEnd> EditFieldKey(FieldEdit& field) {
  MoveToCursor(field);
  const int key = ReadKey();
  return field.rules.ending == FieldEnding::kByF10OrF9 ? ActOnCellEditorKey(field, key)
                                                       : ActOnLineInputKey(field, key);
}

FieldEnd EditField(unsigned char* bytes, int width, int& length, const FieldRules& rules) {
  FieldEdit field = StartFieldEdit(bytes, width, length, rules);
  std::optional<FieldEnd> end;
  do {
    end = EditFieldKey(field);
  } while (!end);
  length = field.n;
  return *end;
}
