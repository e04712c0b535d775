#include "console/terminal/pen.h"

#include <cstring>

#include "console/cp437.h"
#include "console/utf8.h"

namespace {

struct PenSequences {
  Bytes off;                   // sgr0
  bool off_is_plain;           // "CSI m" alone, so it can join other attribute changes
  bool off_ends_line_drawing;  // sgr0 also switches the alternate set off
  Bytes bold;
  Bytes reverse;
  Bytes drawing_on;
  Bytes drawing_off;
  Bytes foreground[16];
  Bytes background[8];
};

PenSequences Sequences;

constexpr unsigned char kFullBlock = 219;

// True for "CSI parameters m" with only digits and semicolons between.
bool IsPlainSgr(const Bytes& bytes) {
  const std::string_view sgr = TextView(bytes);
  if (sgr.size() < 3 || sgr[0] != '\033' || sgr[1] != '[' || sgr.back() != 'm') return false;
  for (std::size_t i = 2; i + 1 < sgr.size(); ++i)
    if ((sgr[i] < '0' || sgr[i] > '9') && sgr[i] != ';') return false;
  return true;
}

bool Contains(const Bytes& text, const Bytes& part) {
  return part.length > 0 && TextView(text).find(TextView(part)) != std::string_view::npos;
}

// The console numbers colours with bit 0 blue and bit 2 red, setaf the other way round.
int ColourNumber(int console_colour) {
  if (!Capabilities.ansi_colours) return console_colour;
  return (console_colour & 0b1010) | ((console_colour & 1) << 2) | ((console_colour & 4) >> 2);
}

// All of code page 437 lies in the Basic Multilingual Plane: at most three bytes, as many as a
// look holds.
void SetUtf8Text(char32_t code, Look& look) {
  const Utf8Bytes utf8 = EncodeUtf8(code);
  look.length = 0;
  while (look.length < utf8.length && look.length < sizeof look.text) {
    look.text[look.length] = utf8.bytes[look.length];
    ++look.length;
  }
}

// Without UTF-8: the entry's line-drawing glyph where it has one, else an ASCII stand-in. The
// full block has no ASCII stand-in of its own that the shades do not use, so where the entry
// has no block it is a reverse-video space.
void ChooseStandIn(unsigned char glyph, Look& look) {
  const char letter = Cp437LineDrawingLetter(glyph);
  const char drawn =
      letter != 0 ? Capabilities.line_drawing[static_cast<unsigned char>(letter)] : 0;
  look.length = 1;
  if (drawn != 0 && Capabilities.line_drawing_on != nullptr) {
    look.text[0] = drawn;
    look.line_drawing = true;
  } else if (glyph == kFullBlock && Capabilities.reverse != nullptr) {
    look.text[0] = ' ';
    look.reverse = !look.reverse;
  } else {
    look.text[0] = Cp437AsciiStandIn(glyph);
  }
}

void AppendSgrParameters(Bytes& joined, const Bytes& sgr) {
  if (joined.length > 0) AppendWhole(joined, ";");
  if (sgr.length == 3)
    AppendWhole(joined, "0");  // "CSI m" means "CSI 0 m"
  else
    AppendWhole(joined, TextView(sgr).substr(2, sgr.length - 3));
}

// Collects attribute changes: the plain SGR ones joined into one sequence, the others as they are.
struct Changes {
  const Bytes* first_plain = nullptr;  // gives the joined sequence its introducer and final
  Bytes plain_parameters;
  Bytes others;
};

void AddChange(Changes& changes, const Bytes& sequence) {
  if (!IsPlainSgr(sequence)) {
    AppendWhole(changes.others, TextView(sequence));
    return;
  }
  if (changes.first_plain == nullptr) changes.first_plain = &sequence;
  AppendSgrParameters(changes.plain_parameters, sequence);
}

void AppendChanges(const Changes& changes, Bytes& out) {
  AppendWhole(out, TextView(changes.others));
  if (changes.first_plain == nullptr) return;
  const std::string_view plain = TextView(*changes.first_plain);
  AppendWhole(out, plain.substr(0, 2));
  AppendWhole(out, TextView(changes.plain_parameters));
  AppendWhole(out, plain.substr(plain.size() - 1));
}

}  // namespace

void PreparePen() {
  Sequences.off = Expand(Capabilities.attributes_off);
  Sequences.off_is_plain = IsPlainSgr(Sequences.off);
  Sequences.bold = Expand(Capabilities.bold);
  Sequences.reverse = Expand(Capabilities.reverse);
  Sequences.drawing_on = Expand(Capabilities.line_drawing_on);
  Sequences.drawing_off = Expand(Capabilities.line_drawing_off);
  Sequences.off_ends_line_drawing = Contains(Sequences.off, Sequences.drawing_off);
  const int foregrounds = Capabilities.colours == ColourKind::kSixteen ? 16 : 8;
  if (Capabilities.colours == ColourKind::kNone) return;
  for (int colour = 0; colour < foregrounds; ++colour)
    Sequences.foreground[colour] = Expand(Capabilities.foreground, colour);
  for (int colour = 0; colour < 8; ++colour)
    Sequences.background[colour] = Expand(Capabilities.background, colour);
}

Look LookOf(const ScreenCell& cell) {
  Look look;
  switch (Capabilities.colours) {
    case ColourKind::kSixteen:
      look.foreground = static_cast<std::int8_t>(ColourNumber(cell.foreground & 15));
      look.background = static_cast<std::int8_t>(ColourNumber(cell.background & 7));
      break;
    case ColourKind::kEight:
      look.foreground = static_cast<std::int8_t>(ColourNumber(cell.foreground & 7));
      look.background = static_cast<std::int8_t>(ColourNumber(cell.background & 7));
      look.bold = cell.foreground >= 8 && Capabilities.bold != nullptr;
      break;
    case ColourKind::kNone:
      look.reverse = cell.background != kBlack && Capabilities.reverse != nullptr;
      look.bold = cell.foreground >= 8 && Capabilities.bold != nullptr;
      break;
  }
  if (Capabilities.utf8)
    SetUtf8Text(Cp437ToUnicode(cell.glyph), look);
  else
    ChooseStandIn(cell.glyph, look);
  return look;
}

bool SameAttributes(const Look& a, const Look& b) {
  return a.line_drawing == b.line_drawing && a.foreground == b.foreground &&
         a.background == b.background && a.bold == b.bold && a.reverse == b.reverse;
}

bool SameLook(const Look& a, const Look& b) {
  return SameAttributes(a, b) && a.length == b.length && std::memcmp(a.text, b.text, a.length) == 0;
}

const Bytes& AttributesOffSequence() {
  return Sequences.off;
}

void NotePenAfterAttributesOff(Pen& pen) {
  const bool drawing_off = Sequences.off_ends_line_drawing;
  const bool drawing_known = pen.line_drawing_known && !pen.look.line_drawing;
  pen.known = true;
  pen.look = Look{};
  pen.line_drawing_known = drawing_off || drawing_known;
}

void AppendPenChange(Pen& pen, const Look& want, Bytes& out) {
  Changes changes;
  const bool off = !pen.known || (pen.look.bold && !want.bold) ||
                   (pen.look.reverse && !want.reverse) ||
                   (pen.look.foreground >= 0 && want.foreground < 0) ||
                   (pen.look.background >= 0 && want.background < 0);
  if (off) {
    if (Sequences.off_is_plain)
      AddChange(changes, Sequences.off);
    else
      AppendWhole(out, TextView(Sequences.off));
    NotePenAfterAttributesOff(pen);
  }
  const bool switch_set = !pen.line_drawing_known || pen.look.line_drawing != want.line_drawing;
  if (switch_set)
    AppendWhole(out, TextView(want.line_drawing ? Sequences.drawing_on : Sequences.drawing_off));
  if (want.bold && !pen.look.bold) AddChange(changes, Sequences.bold);
  if (want.reverse && !pen.look.reverse) AddChange(changes, Sequences.reverse);
  if (want.foreground >= 0 && want.foreground != pen.look.foreground)
    AddChange(changes, Sequences.foreground[want.foreground]);
  if (want.background >= 0 && want.background != pen.look.background)
    AddChange(changes, Sequences.background[want.background]);
  AppendChanges(changes, out);
  pen.look = want;
  pen.line_drawing_known = true;
}

std::size_t PenChangeLength(Pen pen, const Look& want) {
  Bytes change;
  AppendPenChange(pen, want, change);
  return change.length;
}
