"""What each kind of terminal shows, read by pyte and compared cell by cell with the screen model.

The program runs as tests/e2e/model_probe.cpp builds it (the real editor and terminal backend, its
screen model written to a file before each key read) in a pseudo-terminal, under each terminfo
entry in UTF-8 and in the C locale. After each step (the first screen, grid moves, an edit, a
resize each way, the too-small notice and back, 80 x 24 with the status line on its last row,
Ctrl+L after another program wrote over the screen) the emulator must show exactly the model:
each cell's glyph, colours and attributes as that kind of terminal shows them, and the cursor.
"""

import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import emulator  # noqa: E402  (re-runs this script under /usr/bin/python3 for pyte)
import pty_program  # noqa: E402
import tmuxdrive as t  # noqa: E402

# The entries the benchmark covers: the emulators' own and the ones people set by hand.
TERMS = ["xterm-256color", "xterm", "screen", "screen-256color", "tmux-256color", "linux",
         "rxvt-unicode-256color", "vt100", "mlterm", "st-256color", "xterm-kitty", "alacritty"]

# What emulators and multiplexers put into the environment, which changes what the program
# sends (repeats inside tmux, cursor shapes, erases in kitty): none of it reaches the program.
EMULATOR_MARKS = pty_program.EMULATOR_MARKS + ("QUORVAX_NO_REPEAT",)

# The console's glyphs for the bytes that are control characters elsewhere.
CONTROL_GLYPHS = ("\u263a\u263b\u2665\u2666\u2663\u2660\u2022\u25d8\u25cb\u25d9\u2642\u2640"
                  "\u266a\u266b\u263c\u25ba\u25c4\u2195\u203c\u00b6\u00a7\u25ac\u21a8\u2191"
                  "\u2193\u2192\u2190\u221f\u2194\u25b2\u25bc")

# Without UTF-8: the glyphs of the screen that the terminal's line-drawing set shows, by their
# line-drawing letter, and the ASCII stand-ins of the two shades that set lacks and of the
# cell editor's status line (« and ← for a typed Enter and Esc). Double lines become the set's
# lines. The full block is the set's block, or a reverse-video space.
LINE_DRAWING = {176: "a", 205: "q", 186: "x", 201: "l", 187: "k", 200: "m", 188: "j",
                203: "w", 202: "v", 204: "t", 185: "u", 206: "n", 250: "~", 219: "0"}
STAND_INS = {177: "%", 178: "#", 174: '"', 27: "<"}
FULL_BLOCK = 219


def tput(term, *capability):
    result = subprocess.run(["tput", "-T", term] + list(capability), capture_output=True)
    return result.stdout if result.returncode == 0 else None


class Kind:
    """What the test needs to know of a terminal entry and locale."""

    def __init__(self, term, utf8, no_colour=False):
        self.term, self.utf8, self.no_colour = term, utf8, no_colour
        colours = int(tput(term, "colors") or b"-1")
        self.colours = 0 if no_colour else colours
        self.can_hide_cursor = tput(term, "civis") is not None  # vt100 cannot
        self.acsc = {}
        self.acsc_text = (tput(term, "acsc") or b"").decode("latin-1")
        pairs = self.acsc_text
        for i in range(0, len(pairs) - 1, 2):
            self.acsc[pairs[i]] = pairs[i + 1]

    def __str__(self):
        return "TERM=%s%s%s" % (self.term, "" if self.utf8 else " LANG=C",
                                " NO_COLOR" if self.no_colour else "")

    def glyph(self, byte):
        """The glyph and whether it is shown in reverse video."""
        if self.utf8:
            if byte == 0:
                return " ", False
            if 1 <= byte <= 31:
                return CONTROL_GLYPHS[byte - 1], False
            if byte == 127:
                return "\u2302", False
            return bytes([byte]).decode("cp437"), False
        if byte in LINE_DRAWING and LINE_DRAWING[byte] in self.acsc:
            sent = self.acsc[LINE_DRAWING[byte]]
            return emulator.line_drawing_set(self.acsc_text)[ord(sent)], False
        if byte == FULL_BLOCK:
            return " ", True
        if byte in STAND_INS:
            return STAND_INS[byte], False
        if 32 <= byte < 127:
            return chr(byte), False
        raise t.Failure("no expected glyph for byte %d without UTF-8" % byte)

    def look(self, glyph, fg, bg):
        """The look of a model cell: (glyph, foreground, background, bold, reverse)."""
        shown, reverse = self.glyph(glyph)
        ansi = lambda c: (c & 0b1010) | ((c & 1) << 2) | ((c & 4) >> 2)  # noqa: E731
        if self.colours >= 16:
            return shown, ansi(fg), ansi(bg), False, reverse
        if self.colours >= 8:
            return shown, ansi(fg & 7), ansi(bg), fg >= 8, reverse
        return shown, None, None, fg >= 8, reverse != (bg != 0)


def read_model(path):
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError:
        return None
    if not data.startswith(b"QMODEL1"):
        return None
    sequence, column, row, shape = struct.unpack_from("<IBBH", data, 7)
    cells = data[15:]
    grid = [[tuple(cells[(r * 80 + c) * 3:(r * 80 + c) * 3 + 3]) for c in range(80)]
            for r in range(25)]
    return {"sequence": sequence, "column": column, "row": row, "shape": shape, "cells": grid}


class Probe(pty_program.Program):
    """The probe in a pseudo-terminal, its output fed to pyte."""

    def __init__(self, probe, cwd, kind):
        self.kind = kind
        self.model_path = os.path.join(cwd, "model")
        values = {"TERM": kind.term, "LANG": "C.UTF-8" if kind.utf8 else "C",
                  "QUORVAX_MODEL_FILE": self.model_path}
        if kind.no_colour:
            values["NO_COLOR"] = "1"
        env = pty_program.environment(
            ("ESCDELAY", "NO_COLOR", "COLUMNS", "LINES") + EMULATOR_MARKS, values,
            drop_locale=True)
        self.columns, self.rows = 80, 25
        self.screen, stream = emulator.attach(80, 25, kind.utf8, kind.acsc_text)
        super().__init__([probe, "RENDER"], cwd, env, stream=stream)
        self.wanted_sequence = 1  # the model the next comparison waits for, at least
        self.wanted_output = 1    # the bytes received before it may start

    def send(self, data):
        """A key: the comparison that follows waits for the model of the key read after it."""
        model = read_model(self.model_path)
        self.wanted_sequence = model["sequence"] + 1 if model else 1
        os.write(self.fd, data)

    def scribble_then_repaint(self):
        """Another program writes over the terminal (fed to the emulator, not to the editor),
        then Ctrl+L: no key reaches the editor, so the comparison waits for output only."""
        self.stream.feed(b"\x1b[0m\x1b[2J\x1b[5;9Hwritten over\x1b[44m\x1b[12;1H\x1b[K\x1b[?25h")
        self.wanted_output = len(self.output) + 1
        os.write(self.fd, b"\x0c")

    def resize(self, columns, rows):
        """The comparison that follows waits for the program to draw something first."""
        self.wanted_output = len(self.output) + 1
        self.columns, self.rows = columns, rows
        super().resize(columns, rows)
        self.screen.resize(rows, columns)

    def expected(self, model):
        """The look of every cell of the terminal and the cursor, from the model. In a window
        of 24 rows the status line (row 25) shows on row 24, in place of the table's border."""
        short = self.rows < 25
        model_rows = list(range(23)) + [24] if short else list(range(25))
        blank = (" ", None, None, False, False)
        rows = []
        for r in range(self.rows):
            rows.append([self.kind.look(*model["cells"][model_rows[r]][c])
                         if r < len(model_rows) and c < 80 else blank
                         for c in range(self.columns)])
        cursor_row = model["row"] - 1
        hidden = bool(model["shape"] >> 8 & 0x20) or cursor_row not in model_rows
        return rows, None if hidden else (model["column"] - 1, model_rows.index(cursor_row))

    def notice(self):
        blank = (" ", None, None, False, False)
        rows = [[blank] * self.columns for _ in range(self.rows)]
        for r, text in enumerate(["Quorvax needs 80 x 24.",
                                  "This window is %d x %d." % (self.columns, self.rows),
                                  "Make it larger to go on.",
                                  "Until then keys do nothing; Ctrl+C quits."][:self.rows]):
            for c, ch in enumerate(text[:self.columns]):
                rows[r][c] = (ch, None, None, False, False)
        return rows, None

    def difference(self, expected):
        rows, cursor = expected
        for r, row in enumerate(rows):
            for c, want in enumerate(row):
                got = emulator.look(self.screen.buffer[r][c])
                if got != want:
                    return "row %d column %d shows %r, the model %r" % (r + 1, c + 1, got, want)
        shown = None if self.screen.cursor.hidden else (self.screen.cursor.x,
                                                          self.screen.cursor.y)
        if cursor is None and not self.kind.can_hide_cursor:
            return None  # the cursor shows wherever it was left
        if shown != cursor:
            return "the cursor is %s, the model has it %s" % (shown, cursor)
        return None

    def wait_shown(self, what, notice=False, timeout=5.0):
        """Reads until the emulator shows the model (or the notice); fails after the timeout."""
        deadline = time.time() + timeout
        problem = "no model yet"
        while time.time() < deadline:
            self.pump(0.02)
            model = read_model(self.model_path)
            if len(self.output) < self.wanted_output:
                problem = "nothing was drawn"
                continue
            if not notice and (model is None or model["sequence"] < self.wanted_sequence):
                continue
            problem = self.difference(self.notice() if notice else self.expected(model))
            if problem is None:
                return
        raise t.Failure("%s, %s: %s\n%s" % (self.kind, what, problem,
                                            "\n".join(self.screen.display)))


def run_steps(probe_binary, kind):
    cwd = tempfile.mkdtemp(prefix="quorvax-render-")
    p = Probe(probe_binary, cwd, kind)
    try:
        p.wait_shown("the first screen")
        for name in ("kcuf1", "kcuf1", "kcud1", "kcub1"):
            p.send(tput(kind.term, name))
            p.wait_shown("a grid move (%s)" % name)
        p.send(b"\r")
        p.wait_shown("Enter: the cell editor")
        p.send("Hé«x".encode("utf-8") if kind.utf8 else b"Hex")
        p.wait_shown("text typed into the cell")
        p.send(tput(kind.term, "kich1") or b"\x1b[2~")  # vt100 has no Ins: the VT220 form
        p.send(b"\x7f")
        p.wait_shown("Ins and Backspace in the cell")
        p.send(tput(kind.term, "kf10"))
        p.wait_shown("F10: the edit kept")
        p.resize(100, 30)
        p.wait_shown("a resize to 100 x 30")
        p.resize(80, 25)
        p.wait_shown("a resize back to 80 x 25")
        p.resize(70, 25)
        p.wait_shown("the too-small notice at 70 x 25", notice=True)
        p.resize(80, 25)
        p.wait_shown("80 x 25 after the notice")
        p.resize(80, 24)
        p.wait_shown("80 x 24: the status line on row 24")
        p.send(b"\r")
        p.wait_shown("80 x 24: the cell editor")
        p.scribble_then_repaint()
        p.wait_shown("80 x 24: Ctrl+L in the cell editor repaints the screen")
        p.send(tput(kind.term, "kf10"))
        p.wait_shown("80 x 24: F10")
        p.resize(80, 25)
        p.wait_shown("80 x 25 after 80 x 24")
        p.scribble_then_repaint()
        p.wait_shown("Ctrl+L in the grid repaints the screen")
    finally:
        p.close()
        shutil.rmtree(cwd, ignore_errors=True)


def probe_path(binary):
    path = os.environ.get("QUORVAX_MODEL_PROBE") or os.path.join(
        os.path.dirname(binary), "tests", "quorvax_model_probe")
    if not os.access(path, os.X_OK):
        raise t.Failure("the model probe %s is missing" % path)
    return path


def check_each_entry_in_utf8(binary):
    for term in TERMS:
        run_steps(probe_path(binary), Kind(term, utf8=True))


def check_each_entry_without_utf8(binary):
    for term in TERMS:
        run_steps(probe_path(binary), Kind(term, utf8=False))


def check_no_colour_requested(binary):
    run_steps(probe_path(binary), Kind("xterm-256color", utf8=True, no_colour=True))


def check_distinct_shades_without_utf8(binary):
    """xterm's line-drawing set has no block: the header ornament keeps its four steps apart."""
    kind = Kind("xterm-256color", utf8=False)
    cwd = tempfile.mkdtemp(prefix="quorvax-render-")
    p = Probe(probe_path(binary), cwd, kind)
    try:
        p.wait_shown("the first screen")
        ornament = [emulator.look(p.screen.buffer[1][c]) for c in range(1, 7)]
        steps = [(glyph, reverse) for glyph, _, _, _, reverse in ornament]
        t.expect(len(set(steps)) == 4, "the ornament ░▒▒▓▓█ shows as %r" % steps)
    finally:
        p.close()
        shutil.rmtree(cwd, ignore_errors=True)


if __name__ == "__main__":
    t.run_checks([check_each_entry_in_utf8, check_each_entry_without_utf8,
                  check_no_colour_requested, check_distinct_shades_without_utf8])
