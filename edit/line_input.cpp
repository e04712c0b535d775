#include "edit/line_input.h"

#include "console/backend.h"
#include "console/keys.h"
#include "console/screen.h"
#include "screen/frame.h"

bool InsertMode = true;

namespace {

constexpr unsigned char kBell = 7;

// The state of one input: the working text, the cursor position p (1-based) and the field.
struct LineField {
  Text<255> text;
  int width = 1;
  int p = 1;
  int x0 = 1;
  int y0 = 1;
};

int Count(const LineField& field) {
  return field.text.length;
}

// Writes positions from..to (1-based) of the working text at the console cursor.
void WriteRange(const LineField& field, int from, int to) {
  for (int i = from; i <= to; ++i) WriteChar(field.text.chars[i - 1]);
}

void TypeCharacter(LineField& field, unsigned char c) {
  const int n = Count(field);
  const int w = field.width;
  if (n == w && field.p == w) {
    field.text.chars[w - 1] = c;
    WriteChar(c);
  } else if (field.p == n + 1) {
    field.text.chars[n] = c;
    field.text.length = static_cast<std::uint8_t>(n + 1);
    WriteChar(c);
    if (field.p < w) ++field.p;
  } else if (!InsertMode) {
    field.text.chars[field.p - 1] = c;
    WriteChar(c);
    WriteRange(field, field.p + 1, n);
    ++field.p;
  } else {
    const int kept = n < w ? n : w - 1;  // the last character drops out of a full field
    for (int i = kept; i >= field.p; --i) field.text.chars[i] = field.text.chars[i - 1];
    field.text.chars[field.p - 1] = c;
    field.text.length = static_cast<std::uint8_t>(kept + 1);
    GotoXY(field.x0, field.y0);
    WriteRange(field, 1, Count(field));
    ++field.p;
  }
}

void Backspace(LineField& field) {
  const int n = Count(field);
  if (n == 0 || field.p == 1) {
    WriteChar(kBell);
  } else if (field.p == n + 1) {
    GotoXY(WhereX() - 1, WhereY());
    WriteChar(kEmptyMark);
    --field.text.length;
    --field.p;
  } else if (n == field.width && field.p == field.width) {
    WriteChar(kEmptyMark);
    --field.text.length;
  } else {
    GotoXY(WhereX() - 1, WhereY());
    WriteRange(field, field.p, n);
    WriteChar(kEmptyMark);
    for (int i = field.p; i <= n; ++i) field.text.chars[i - 2] = field.text.chars[i - 1];
    --field.text.length;
    --field.p;
  }
}

void Delete(LineField& field) {
  const int n = Count(field);
  if (n == 0) {
    WriteChar(kBell);
  } else if (field.p <= n) {
    WriteRange(field, field.p + 1, n);
    WriteChar(kEmptyMark);
    for (int i = field.p + 1; i <= n; ++i) field.text.chars[i - 2] = field.text.chars[i - 1];
    --field.text.length;
  }
}

void ExtendedKey(LineField& field, int scan) {
  const int n = Count(field);
  switch (scan) {
    case kScanDel: Delete(field); break;
    case kScanIns: InsertMode = !InsertMode; break;
    case kScanLeft:
      if (field.p > 1) --field.p;
      break;
    case kScanRight:
      if (field.p <= n && field.p < field.width) ++field.p;
      break;
    case kScanHome: field.p = 1; break;
    case kScanEnd: field.p = n + 1 < field.width ? n + 1 : field.width; break;
    default: break;
  }
}

}  // namespace

Text<255> LineInput(std::string_view default_text, std::uint16_t width) {
  LineField field;
  field.width = width < 1 ? 1 : width > 255 ? 255 : width;
  field.x0 = WhereX();
  field.y0 = WhereY();
  SetText(field.text, default_text.substr(0, static_cast<std::size_t>(field.width)));
  WriteText(TextView(field.text));
  InsertMode = true;
  for (int i = Count(field); i < field.width; ++i) WriteChar(kEmptyMark);
  field.p = Count(field) + 1 < field.width ? Count(field) + 1 : field.width;
  for (;;) {
    GotoXY(field.x0 + field.p - 1, field.y0);
    const int key = ReadKey();
    if (key == kKeyEnter) return field.text;
    if (key == kKeyEsc) {
      Text<255> unchanged;
      SetText(unchanged, default_text);
      return unchanged;
    }
    if (key == kKeyExtended)
      ExtendedKey(field, ReadKey());
    else if (key == kKeyBackspace)
      Backspace(field);
    else if (key >= 32 && key <= 126)
      TypeCharacter(field, static_cast<unsigned char>(key));
  }
}
