// The editing of a text field in place, shared by the cell editor and the line input: typing in
// overwrite and insert mode, Backspace, Del, Left, Right, Home, End, and the rule of a full
// field (the cursor stops on its last character, which a typed character replaces). What tells
// the two editors apart is a FieldRules value:
//
//                 cell editor                          line input
//   ends          F10, Ctrl+A accept; F9, Ctrl+B drop  Enter accepts; Esc gives the default
//                 (edit/ending.h)                      back; Ctrl+A, Ctrl+B, F9, F10 do nothing
//   Enter, Esc    typed: stored as kStoredEnter and    end the input
//                 kStoredEsc
//   starts in     overwrite mode                       insert mode
//   Ins           toggles the mode, which the cursor   toggles the mode only
//                 shape and the status line show
//                 from the first key on
//   bytes shown   as the cell column's glyphs (a       written as characters
//                 Reply String's 13 as «)
//
// In both, F1 and Ctrl+G show the help of the place the rules name, and change nothing else; a
// paste types its printable characters at the cursor as typed keys would, and drops its line
// breaks, Esc and the other control characters, so nothing of it ends the edit.
#pragma once

#include <optional>

#include "console/keys.h"
#include "screen/layout.h"
#include "screen/status_line.h"

// The insert/overwrite flag of both editors (true: insert). Written only by the field editor: set
// to the editor's start mode by StartFieldEdit, toggled by Ins in EditFieldKey, and not reset at
// return. Read by EditFieldKey, which types in that mode and hands it to the cursor shape when
// the rules say so.
extern bool InsertMode;

// What the cell editor stores for a typed Enter and Esc.
constexpr unsigned char kStoredEnter = kCarriageReturnMark;
constexpr unsigned char kStoredEsc = kKeyEsc;

enum class FieldEnding {
  kByEnterOrEsc,  // the line input
  kByF10OrF9,     // the cell editor
};

struct FieldRules {
  FieldEnding ending;
  bool starts_in_insert;
  bool shows_mode;   // the cursor shape and the status line show the mode, from the start on
  int glyph_column;  // 1-3: bytes show as that grid column's glyphs; 0: written as characters
  Place place;       // whose keys F1 and Ctrl+G show (edit/help.h)
};

enum class FieldEnd { kAccepted, kCancelled };

// Edits a text in place at the console cursor, in the colours the caller set, and in the cursor
// shape the caller set unless the rules show the mode.
// Positions 1 to width of the field are bytes[0] to bytes[width - 1]; the text is the first
// length of them (at most width). Shows the text and shades the rest of the field, then acts on
// keys until the rules end the edit, and says how it ended; bytes and length then hold the edited
// text, and every position a deletion freed is zero. Writes only inside the field's width
// columns of its row. Nothing is redrawn at the end.
FieldEnd EditField(unsigned char* bytes, int width, int& length, const FieldRules& rules);

// An edit in progress, for an editor that acts between its keys (the cell editor keeps its edit
// where the rescue of unsaved edits finds it): the field's bytes, its width, the text length n,
// the cursor position p (1-based, at most n + 1 and at most the width) and the field's first
// column and row. StartFieldEdit shows the text as EditField does; EditFieldKey reads one key and
// acts on it, and says how the edit ended once a key has ended it. EditField is the two.
struct FieldEdit {
  unsigned char* bytes;
  int width;
  int n;
  int p;
  int x0;
  int y0;
  FieldRules rules;
};

FieldEdit StartFieldEdit(unsigned char* bytes, int width, int length, const FieldRules& rules);
std::optional<FieldEnd> EditFieldKey(FieldEdit& edit);
