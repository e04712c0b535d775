"""The lower bound on the bytes of a screen update, for one terminfo entry.

The bound is the least a renderer that uses only the entry's own sequences must send: every
cell whose look changed (glyph, colours and attributes, blanks included), in reading order,
each reached by the entry's cheapest move (cup, home, hpa, vpa, cuf, cub, cud, cuu, their
one-step forms, cr) or by writing the unchanged cells in between again when that is cheaper,
and each change of attributes by the shortest combination of sgr0, bold, rev, setaf and setab
(sequences of the form "CSI parameters m" joined into one). Padding counts as the screen
library sends it: a delay marked mandatory always, the others only when the entry lacks xon and
the line runs at its pb or faster. Charset switches (smacs, rmacs) are left out, and so is anything that is not a cell:
repeat and erase sequences are never assumed. Written apart from the program's renderer, so
that a fault in either shows as a ratio away from 1.
"""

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
    "kcuf1", "kcud1", "kcub1", "kcuu1", "kf9", "kf10", "kent")}
caps["am"] = curses.tigetflag("am") > 0
caps["xon"] = curses.tigetflag("xon") > 0
caps["pb"] = curses.tigetnum("pb")
caps["xenl"] = curses.tigetflag("xenl") > 0
caps["colors"] = curses.tigetnum("colors")
caps["cup_table"] = [[p("cup", r, c) for c in range(%d)] for r in range(%d)]
caps["hpa_table"] = [p("hpa", c) for c in range(%d)]
caps["vpa_table"] = [p("vpa", r) for r in range(%d)]
for name in ("cuf", "cub", "cud", "cuu"):
    caps[name + "_table"] = [p(name, n) for n in range(%d)]
caps["setaf_table"] = [p("setaf", n) for n in range(16)]
caps["setab_table"] = [p("setab", n) for n in range(8)]
print(json.dumps(caps))
""" % (COLUMNS, ROWS, COLUMNS, ROWS, COLUMNS + 1)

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
                     "civis", "cnorm", "cvvis"):
            setattr(self, name, b(name))
        self.cup = [[padded_here(x) for x in row] for row in caps["cup_table"]]
        self.hpa = [padded_here(x) for x in caps["hpa_table"]]
        self.vpa = [padded_here(x) for x in caps["vpa_table"]]
        for name in ("cuf", "cub", "cud", "cuu"):
            setattr(self, name, [padded_here(x) for x in caps[name + "_table"]])
        self.setaf = [padded_here(x) for x in caps["setaf_table"]]
        self.setab = [padded_here(x) for x in caps["setab_table"]]

    def key(self, name, default):
        value = self.raw.get(name)
        return value.encode("latin-1") if value else default


# A look: (glyph, foreground, background, bold, reverse); colours as numbers or None.
# A pen: (foreground, background, bold, reverse), or None when not known.

def _length(sequence):
    return len(sequence) if sequence is not None else None


def attribute_cost(entry, pen, want):
    """Bytes to bring the pen to the look's attributes, and the pen then."""
    _, fg, bg, bold, reverse = want
    parts, cost = [], 0
    off = pen is None or (pen[2] and not bold) or (pen[3] and not reverse) or \
        (pen[0] is not None and fg is None) or (pen[1] is not None and bg is None)
    if off:
        if entry.sgr0 and _PLAIN_SGR.match(entry.sgr0.decode("latin-1")):
            parts.append(entry.sgr0)
        elif entry.sgr0:
            cost += len(entry.sgr0)
        pen = (None, None, False, False)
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
    return cost, (fg, bg, bold, reverse)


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


def glyph_bytes(look, utf8):
    return len(look[0].encode("utf-8")) if utf8 else 1


def update_bound(entry, before, after, utf8, cells=None):
    """The least bytes that bring the terminal from the state before to the screen after.

    States are dicts: "cells" (rows of looks), "cursor" (row, column, pending, or None when not
    known), "pen" (or None), "visible", "cursor_at" (row, column). cells: the cells to send
    (default: those whose look differs)."""
    if cells is None:
        cells = [(r, c) for r in range(ROWS) for c in range(COLUMNS)
                 if before["cells"][r][c] != after["cells"][r][c]]
    at, pen = before["cursor"], before["pen"]
    total = 0
    for r, c in sorted(cells):
        want = after["cells"][r][c]
        move = move_cost(entry, at, r, c, True)
        cost, new_pen = attribute_cost(entry, pen, want)
        best, best_pen = move + cost, new_pen
        if at is not None and not at[2] and at[0] == r and at[1] < c:
            bridge, bridge_pen = 0, pen
            for gap in range(at[1], c):
                step, bridge_pen = attribute_cost(entry, bridge_pen, after["cells"][r][gap])
                bridge += step + glyph_bytes(after["cells"][r][gap], utf8)
            step, bridge_pen = attribute_cost(entry, bridge_pen, want)
            if bridge + step < best:
                best, best_pen = bridge + step, bridge_pen
        total += best + glyph_bytes(want, utf8)
        pen = best_pen
        pending = c == COLUMNS - 1 and entry.am and entry.xenl
        at = (r, c, True) if pending else (r, c + 1, False)
    if after["visible"]:
        total += move_cost(entry, at, after["cursor_at"][0], after["cursor_at"][1], False)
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
