"""The lower bound on the bytes of a screen update, for one terminfo entry.

The bound is the least a renderer that uses only the entry's own sequences must send: every
cell whose look changed (glyph, colours and attributes, blanks included), each reached by the
entry's cheapest move (cup, home, hpa, vpa, cuf, cub, cud, cuu, their one-step forms, cr) or by
writing the unchanged cells in between again, and each change of attributes by the shortest
combination of sgr0, bold, rev, setaf and setab (sequences of the form "CSI parameters m" joined
into one). A run of cells of one look along a row may go out as the glyph and a repeat (rep),
and a run of blanks as an erase (ech) where erased cells take the current background (bce, and
kitty, whose entry lacks it). Without UTF-8 a glyph of the line-drawing set needs that set on
(smacs) and every other glyph needs it off (rmacs, or an sgr0 that holds it). Padding counts as
the screen library sends it: a delay marked mandatory always, the others only when the entry
lacks xon and the line runs at its pb or faster. The cheapest way through the changed cells in
reading order is found by dynamic programming over them, so the bound is below any renderer's
bytes that works cell by cell, run by run. Written apart from the program's renderer, so that a
fault in either shows as a ratio away from 1.
"""

import functools
import json
import re
import subprocess
import sys

ROWS, COLUMNS = 25, 80

_HELPER = r"""
import curses, json, sys
curses.setupterm(sys.argv[1], 1)
def s(name):
    value = curses.tigetstr(name)
    return value.decode("latin-1") if value else None
def p(name, *args):
    value = curses.tigetstr(name)
    return curses.tparm(value, *args).decode("latin-1") if value else None
caps = {name: s(name) for name in (
    "cup", "home", "hpa", "vpa", "cuf", "cub", "cud", "cuu", "cuf1", "cub1", "cud1", "cuu1",
    "cr", "sgr0", "bold", "rev", "setaf", "setab", "civis", "cnorm", "cvvis", "Ss", "acsc",
    "smacs", "rmacs", "rep", "ech", "kcuf1", "kcud1", "kcub1", "kcuu1", "kf9", "kf10", "kent")}
caps["am"] = curses.tigetflag("am") > 0
caps["xenl"] = curses.tigetflag("xenl") > 0
caps["bce"] = curses.tigetflag("bce") > 0
caps["xon"] = curses.tigetflag("xon") > 0
caps["pb"] = curses.tigetnum("pb")
caps["colors"] = curses.tigetnum("colors")
caps["cup_table"] = [[p("cup", r, c) for c in range(%d)] for r in range(%d)]
caps["hpa_table"] = [p("hpa", c) for c in range(%d)]
caps["vpa_table"] = [p("vpa", r) for r in range(%d)]
for name in ("cuf", "cub", "cud", "cuu"):
    caps[name + "_table"] = [p(name, n) for n in range(%d)]
caps["setaf_table"] = [p("setaf", n) for n in range(16)]
caps["setab_table"] = [p("setab", n) for n in range(8)]
caps["rep_table"] = [p("rep", ord("x"), n) for n in range(%d)]
caps["ech_table"] = [p("ech", n) for n in range(%d)]
print(json.dumps(caps))
""" % (COLUMNS, ROWS, COLUMNS, ROWS, COLUMNS + 1, COLUMNS + 1, COLUMNS + 1)

_PADDING = re.compile(r"\$<([0-9.]+)([*/]*)>")
_PLAIN_SGR = re.compile(r"^\x1b\[[0-9;]*m$")


def padded(text, baud, advisory):
    """The bytes of a string with its delays: each $<N> that is kept becomes N ms of NUL bytes
    at the speed, nine bits a byte; advisory: whether delays not marked mandatory are kept."""
    if text is None:
        return None

    def pad(match):
        if "/" not in match.group(2) and not advisory:
            return ""
        return "\0" * int(float(match.group(1)) * baud / 9000)
    return _PADDING.sub(pad, text).encode("latin-1")


class Entry:
    """One entry's capabilities, expanded and padded."""

    def __init__(self, term, baud, no_colour=False):
        result = subprocess.run([sys.executable, "-c", _HELPER, term], capture_output=True,
                                text=True)
        if result.returncode != 0:
            raise RuntimeError("no terminfo entry %s: %s" % (term, result.stderr.strip()))
        caps = json.loads(result.stdout)
        self.term = term
        self.raw = caps
        advisory = not caps["xon"] and caps["pb"] > 0 and baud >= caps["pb"]

        def padded_here(text):
            return padded(text, baud, advisory)

        def b(name):
            return padded_here(caps.get(name))
        self.am, self.xenl = caps["am"], caps["xenl"]
        self.colours = 0 if no_colour or not caps["setaf"] else caps["colors"]
        for name in ("home", "cuf1", "cub1", "cud1", "cuu1", "cr", "sgr0", "bold", "rev",
                     "civis", "cnorm", "cvvis", "smacs", "rmacs"):
            setattr(self, name, b(name))
        self.cup = [[padded_here(x) for x in row] for row in caps["cup_table"]]
        self.hpa = [padded_here(x) for x in caps["hpa_table"]]
        self.vpa = [padded_here(x) for x in caps["vpa_table"]]
        for name in ("cuf", "cub", "cud", "cuu"):
            setattr(self, name, [padded_here(x) for x in caps[name + "_table"]])
        self.setaf = [padded_here(x) for x in caps["setaf_table"]]
        self.setab = [padded_here(x) for x in caps["setab_table"]]
        # What follows the glyph in rep, for n cells in all; what erases n cells.
        self.repeat = [len(padded_here(x)) - 1 if x and x.startswith("x") else None
                       for x in caps["rep_table"]]
        self.erase = [_length(padded_here(x)) for x in caps["ech_table"]]
        self.erases_background = caps["bce"] or term.startswith("xterm-kitty")
        self.sgr0_ends_line_drawing = bool(self.sgr0 and self.rmacs and self.rmacs in self.sgr0)
        self._line_drawing_glyphs = None

    def key(self, name, default):
        value = self.raw.get(name)
        return value.encode("latin-1") if value else default

    def line_drawing_glyphs(self):
        """The glyphs a terminal with this entry shows from its line-drawing set, as pyte
        (tests/e2e/emulator.py) shows them."""
        if self._line_drawing_glyphs is None:
            import emulator  # run.py puts tests/e2e on the path
            acsc = self.raw.get("acsc") or ""
            table = emulator.line_drawing_set(acsc)
            self._line_drawing_glyphs = {table[ord(c)] for c in acsc[1::2]} - {emulator.GARBLED}
        return self._line_drawing_glyphs


# A look: (glyph, foreground, background, bold, reverse); colours as numbers or None.
# A pen: (foreground, background, bold, reverse, line drawing), or None when not known; the
# line-drawing part is None when the set in use is not known.
# A cursor: (row, column, wrap pending), or None when not known.

def _length(sequence):
    return len(sequence) if sequence is not None else None


def attribute_cost(entry, pen, want, line_drawing=False):
    """Bytes to bring the pen to the look's attributes and character set, and the pen then.
    line_drawing: whether the glyph needs the line-drawing set (None: either will do)."""
    _, fg, bg, bold, reverse = want
    parts, cost = [], 0
    off = pen is None or (pen[2] and not bold) or (pen[3] and not reverse) or \
        (pen[0] is not None and fg is None) or (pen[1] is not None and bg is None)
    drawing = None if pen is None else pen[4]
    if off:
        if entry.sgr0 and _PLAIN_SGR.match(entry.sgr0.decode("latin-1")):
            parts.append(entry.sgr0)
        elif entry.sgr0:
            cost += len(entry.sgr0)
        if entry.sgr0_ends_line_drawing:
            drawing = False
        pen = (None, None, False, False, drawing)
    if line_drawing is not None and drawing != line_drawing:
        cost += len((entry.smacs if line_drawing else entry.rmacs) or b"")
        drawing = line_drawing
    if bold and not pen[2] and entry.bold:
        parts.append(entry.bold)
    if reverse and not pen[3] and entry.rev:
        parts.append(entry.rev)
    if fg is not None and fg != pen[0]:
        parts.append(entry.setaf[fg])
    if bg is not None and bg != pen[1]:
        parts.append(entry.setab[bg])
    plain = [p for p in parts if _PLAIN_SGR.match(p.decode("latin-1"))]
    cost += sum(len(p) for p in parts if p not in plain)
    if plain:
        parameters = [p[2:-1] or b"0" for p in plain]
        cost += 3 + len(b";".join(parameters))
    return cost, (fg, bg, bold, reverse, drawing)


def _steps(one, count):
    return None if one is None else len(one) * count


def _best(*candidates):
    present = [c for c in candidates if c is not None]
    return min(present) if present else None


def move_cost(entry, at, row, column, glyph_follows):
    """Bytes of the cheapest move from `at` (row, column, wrap pending, or None) to the cell."""
    best = _best(_length(entry.cup[row][column]),
                 _length(entry.home) if (row, column) == (0, 0) else None)
    if at is None:
        return best
    r0, c0, pending = at
    if not pending and (r0, c0) == (row, column):
        return 0
    if glyph_follows and pending and row == r0 + 1 and column == 0:
        return 0
    d = column - c0
    horizontal = [_length(entry.cr) if column == 0 else None, _length(entry.hpa[column])]
    if not pending:
        horizontal.append(0 if d == 0 else None)
        if d > 0:
            horizontal += [_length(entry.cuf[d]), _steps(entry.cuf1, d) if d <= 4 else None]
        elif d < 0:
            horizontal += [_length(entry.cub[-d]), _steps(entry.cub1, -d) if d >= -4 else None]
    v = row - r0
    vertical = [0 if v == 0 else None, _length(entry.vpa[row])]
    if v > 0:
        vertical += [_length(entry.cud[v]), _steps(entry.cud1, v) if v <= 8 else None]
    elif v < 0:
        vertical += [_length(entry.cuu[-v]), _steps(entry.cuu1, -v) if v >= -8 else None]
    h, vv = _best(*horizontal), _best(*vertical)
    if h is not None and vv is not None:
        best = _best(best, h + vv)
    return best


def cursor_after_glyph(entry, row, column):
    if column < COLUMNS - 1:
        return (row, column + 1, False)
    if entry.am and entry.xenl:
        return (row, column, True)
    return (row + 1, 0, False) if entry.am and row + 1 < ROWS else None


class _Update:
    """The cells to send and what the entry and locale make each cost."""

    def __init__(self, entry, after, utf8, cells):
        self.entry, self.after, self.utf8 = entry, after, utf8
        self.cells = sorted(cells)
        self.drawing = set() if utf8 else entry.line_drawing_glyphs()
        self.attribute = functools.lru_cache(maxsize=None)(self._attribute)
        self.move = functools.lru_cache(maxsize=None)(
            lambda at, row, column: move_cost(entry, at, row, column, True))

    def look(self, row, column):
        return self.after["cells"][row][column]

    def glyph_bytes(self, look):
        return len(look[0].encode("utf-8")) if self.utf8 else 1

    def needs_line_drawing(self, look):
        return None if self.utf8 else look[0] in self.drawing

    def _attribute(self, pen, look):
        return attribute_cost(self.entry, pen, look, self.needs_line_drawing(look))

    def erasable(self, look):
        glyph, _, bg, _, reverse = look
        return glyph == " " and not reverse and (bg is None or self.entry.erases_background)

    def reach(self, at, pen, row, column):
        """The ways to bring the cursor to the cell: [(bytes, pen)], by a move or by writing
        the cells between again."""
        ways = []
        move = self.move(at, row, column)
        if move is not None:
            ways.append((move, pen))
        if at is not None and not at[2] and at[0] == row and at[1] < column:
            cost = 0
            for gap in range(at[1], column):
                step, pen = self.attribute(pen, self.look(row, gap))
                cost += step + self.glyph_bytes(self.look(row, gap))
            ways.append((cost, pen))
        return ways

    def runs(self, k):
        """The runs that may start at the k-th cell to send: [(index after the run, last
        column)], each ending on a cell to send, all of one look along the row."""
        row, first = self.cells[k]
        look = self.look(row, first)
        ends = []
        j = k + 1
        column = first + 1
        while j < len(self.cells) and self.cells[j][0] == row:
            last = self.cells[j][1]
            while column <= last and self.look(row, column) == look:
                column += 1
            if column <= last:
                break
            ends.append((j + 1, last))
            j += 1
        return ends

    def actions(self, k, at, pen):
        """From the state before the k-th cell: [(bytes, next index, cursor, pen)]."""
        row, column = self.cells[k]
        look = self.look(row, column)
        glyph = self.glyph_bytes(look)
        entry = self.entry
        out = []
        for reach, pen_there in self.reach(at, pen, row, column):
            change, written_pen = self.attribute(pen_there, look)
            out.append((reach + change + glyph, k + 1, cursor_after_glyph(entry, row, column),
                        written_pen))
            for after_run, last in self.runs(k):
                count = last - column + 1
                repeat = entry.repeat[count]
                if repeat is not None:
                    out.append((reach + change + glyph + repeat, after_run,
                                cursor_after_glyph(entry, row, last), written_pen))
                erase = entry.erase[count]
                if erase is not None and self.erasable(look):
                    # An erase needs no character set; the cursor stays at the run's start.
                    erase_change, erase_pen = attribute_cost(entry, pen_there, look, None)
                    out.append((reach + erase_change + erase, after_run, (row, column, False),
                                erase_pen))
        return out


def update_bound(entry, before, after, utf8, cells=None):
    """The least bytes that bring the terminal from the state before to the screen after.

    States are dicts: "cells" (rows of looks), "cursor" (row, column, pending, or None when not
    known), "pen" (or None), "visible", "cursor_at" (row, column). cells: the cells to send
    (default: those whose look differs)."""
    if cells is None:
        cells = [(r, c) for r in range(ROWS) for c in range(COLUMNS)
                 if before["cells"][r][c] != after["cells"][r][c]]
    update = _Update(entry, after, utf8, cells)
    # best[k]: {(cursor, pen): bytes} once the first k cells are sent.
    best = [dict() for _ in range(len(update.cells) + 1)]
    best[0][(before["cursor"], before["pen"])] = 0
    for k in range(len(update.cells)):
        for (at, pen), cost in best[k].items():
            for step, after_run, cursor, new_pen in update.actions(k, at, pen):
                state = (cursor, new_pen)
                total = cost + step
                if total < best[after_run].get(state, float("inf")):
                    best[after_run][state] = total
    ending = after["cursor_at"]
    totals = []
    for (at, _), cost in best[-1].items():
        if after["visible"]:
            cost += move_cost(entry, at, ending[0], ending[1], False) or 0
        totals.append(cost)
    total = min(totals)
    if after["visible"] != before["visible"]:
        total += len((entry.cnorm if after["visible"] else entry.civis) or b"")
    return total


def repaint_bound(entry, after, utf8):
    """The least bytes of drawing every cell of the screen on a cleared terminal."""
    blank = (" ", None, None, False, False)
    cleared = {"cells": [[blank] * COLUMNS for _ in range(ROWS)], "cursor": (0, 0, False),
               "pen": None, "visible": after["visible"]}
    every = [(r, c) for r in range(ROWS) for c in range(COLUMNS)]
    return update_bound(entry, cleared, after, utf8, every)
