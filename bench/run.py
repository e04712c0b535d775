#!/usr/bin/env python3
"""Quorvax benchmark: terminal output per key, start-up and key times, the family search and
memory, each measured in the same run against its reference. Prints one Markdown table.

    python3 bench/run.py BUILD_DIR [--runs N] [--key-runs N] [--no-build] [--quick]

BUILD_DIR is a configured CMake build of this repository, best in Release mode. The script
builds the targets it needs there (quorvax, bench_count_links, bench_trivial_screen), then
drives the real binary in a pseudo-terminal (TERM=xterm-256color, 80 x 25) and reads every byte
it writes. Nothing here passes or fails on a time: the exit status is 0 whenever every
measurement could be made, whatever the figures.

Python 3 standard library only.
"""

import argparse
import codecs
import curses
import fcntl
import os
import platform
import pty
import select
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import time

ROWS, COLUMNS = 25, 80
TERM = "xterm-256color"

# Screen areas that change with the wall clock: today's date (row 2, columns 37-48) and the
# clock (row 3, columns 39-46), 0-based here. They are left out when screens are compared, and
# a key whose update touches them is measured again.
CLOCK_AREAS = [(1, 36, 48), (2, 38, 46)]


def in_clock_area(row, column):
    return any(row == r and start <= column < end for r, start, end in CLOCK_AREAS)


# ---------------------------------------------------------------------------------------------
# A terminal emulator: just enough of xterm to follow what ncurses sends for xterm-256color.

BOLD, DIM, ITALIC, UNDERLINE, BLINK, REVERSE, INVISIBLE = (1 << i for i in range(7))
FLAG_CODES = {BOLD: ("1", "22"), DIM: ("2", "22"), ITALIC: ("3", "23"), UNDERLINE: ("4", "24"),
              BLINK: ("5", "25"), REVERSE: ("7", "27"), INVISIBLE: ("8", "28")}
DEFAULT_PEN = (-1, -1, 0)  # foreground, background (-1: the terminal's default), flags
BLANK = (" ", DEFAULT_PEN)


def visual(cell):
    """What a person sees of a cell: a blank shows only its background."""
    glyph, (fg, bg, flags) = cell
    if flags & REVERSE:
        fg, bg = bg, fg
    if glyph in (" ", "\u00a0") and not flags & UNDERLINE:
        return (" ", None, bg)
    return (glyph, fg, bg, flags & ~REVERSE)


class Emulator:
    def __init__(self, rows=ROWS, columns=COLUMNS):
        self.rows, self.columns = rows, columns
        self.main = [[BLANK] * columns for _ in range(rows)]
        self.alternate = [[BLANK] * columns for _ in range(rows)]
        self.cells = self.main
        self.row = self.column = 0
        self.pending_wrap = False
        self.pen = DEFAULT_PEN
        self.cursor_visible = True
        self.cursor_style = 0
        self.top, self.bottom = 0, rows - 1
        self.saved = (0, 0, DEFAULT_PEN)
        self.last_glyph = " "
        self.decoder = codecs.getincrementaldecoder("utf-8")(errors="replace")
        self.state = "ground"
        self.sequence = ""
        self.reset_counters()

    def reset_counters(self):
        self.touched = set()   # cells written or erased since the counters were reset
        self.full_clears = 0   # erase-display of the whole screen
        self.bells = 0

    def resize(self, rows, columns):
        def fit(screen):
            grown = [row[:columns] + [BLANK] * (columns - len(row)) for row in screen[:rows]]
            return grown + [[BLANK] * columns for _ in range(rows - len(grown))]
        on_alternate = self.cells is self.alternate
        self.main, self.alternate = fit(self.main), fit(self.alternate)
        self.cells = self.alternate if on_alternate else self.main
        self.rows, self.columns = rows, columns
        self.top, self.bottom = 0, rows - 1
        self.row, self.column = min(self.row, rows - 1), min(self.column, columns - 1)
        self.pending_wrap = False

    def snapshot(self):
        return {"cells": [list(row) for row in self.cells], "row": self.row,
                "column": self.column, "pending_wrap": self.pending_wrap, "pen": self.pen,
                "visible": self.cursor_visible, "style": self.cursor_style}

    # -- output of the program

    def feed(self, data):
        for ch in self.decoder.decode(data):
            self.feed_char(ch)

    def feed_char(self, ch):
        o = ord(ch)
        state = self.state
        if state == "ground":
            if o >= 0x20 and o != 0x7F:
                self.put(ch)
            elif ch == "\x1b":
                self.state, self.sequence = "escape", ""
            else:
                self.control(ch)
        elif state == "escape":
            if ch == "[":
                self.state, self.sequence = "csi", ""
            elif ch == "]":
                self.state, self.sequence = "osc", ""
            elif ch in "()*+-./# %":
                self.state = "charset"
            else:
                self.state = "ground"
                self.escape(ch)
        elif state == "charset":
            self.state = "ground"
        elif state == "csi":
            if 0x40 <= o <= 0x7E:
                self.state = "ground"
                self.csi(self.sequence, ch)
            elif o < 0x20:
                self.control(ch)
            else:
                self.sequence += ch
        elif state == "osc":
            if ch == "\x07":
                self.state = "ground"
            elif ch == "\x1b":
                self.state = "osc_escape"
        elif state == "osc_escape":
            self.state = "ground" if ch == "\\" else "osc"

    def touch(self, row, column, cell):
        if 0 <= row < self.rows and 0 <= column < self.columns:
            self.cells[row][column] = cell
            self.touched.add((row, column))

    def put(self, ch):
        if self.pending_wrap:
            self.pending_wrap = False
            self.column = 0
            self.line_feed()
        self.touch(self.row, self.column, (ch, self.pen))
        self.last_glyph = ch
        if self.column == self.columns - 1:
            self.pending_wrap = True
        else:
            self.column += 1

    def line_feed(self):
        if self.row == self.bottom:
            self.scroll_up(1)
        elif self.row < self.rows - 1:
            self.row += 1

    def erased(self):
        return (" ", (-1, self.pen[1], 0))  # background colour erase

    def scroll_up(self, n, top=None):
        top = self.top if top is None else top
        for _ in range(n):
            del self.cells[top]
            self.cells.insert(self.bottom, [self.erased()] * self.columns)
        self.touched.update((r, c) for r in range(top, self.bottom + 1)
                            for c in range(self.columns))

    def scroll_down(self, n, top=None):
        top = self.top if top is None else top
        for _ in range(n):
            del self.cells[self.bottom]
            self.cells.insert(top, [self.erased()] * self.columns)
        self.touched.update((r, c) for r in range(top, self.bottom + 1)
                            for c in range(self.columns))

    def control(self, ch):
        if ch == "\r":
            self.column, self.pending_wrap = 0, False
        elif ch in "\n\x0b\x0c":
            self.pending_wrap = False
            self.line_feed()
        elif ch == "\b":
            self.pending_wrap = False
            self.column = max(0, self.column - 1)
        elif ch == "\t":
            self.column = min(self.columns - 1, (self.column // 8 + 1) * 8)
        elif ch == "\x07":
            self.bells += 1

    def escape(self, ch):
        if ch == "7":
            self.saved = (self.row, self.column, self.pen)
        elif ch == "8":
            self.row, self.column, self.pen = self.saved
            self.pending_wrap = False
        elif ch == "M":
            if self.row == self.top:
                self.scroll_down(1)
            elif self.row > 0:
                self.row -= 1
        elif ch == "D":
            self.line_feed()
        elif ch == "E":
            self.column = 0
            self.line_feed()
        elif ch == "c":
            self.__init__(self.rows, self.columns)

    def erase_cells(self, row, start, end):
        for column in range(max(0, start), min(self.columns, end)):
            self.touch(row, column, self.erased())

    def csi(self, sequence, final):
        private = sequence[:1] if sequence[:1] in "?>=<" else ""
        body = sequence[len(private):]
        intermediate = ""
        while body and body[-1] in " !\"#$%&'()*+,-./":
            intermediate = body[-1] + intermediate
            body = body[:-1]
        params = [int(p) if p.isdigit() else None for p in body.split(";")] if body else []

        def p(i, default=1):
            value = params[i] if i < len(params) else None
            return default if value is None or (value == 0 and default == 1) else value

        if final == "q" and intermediate == " ":
            self.cursor_style = p(0, 0)
            return
        if private:
            if final in "hl":
                on = final == "h"
                for mode in params:
                    if mode == 25:
                        self.cursor_visible = on
                    elif mode in (47, 1047, 1049):
                        if mode == 1049 and on:
                            self.saved = (self.row, self.column, self.pen)
                        self.cells = self.alternate if on else self.main
                        if on:
                            for r in range(self.rows):
                                self.alternate[r] = [BLANK] * self.columns
                        if mode == 1049 and not on:
                            self.row, self.column, self.pen = self.saved
            return
        if final not in "mb":
            self.pending_wrap = False
        if final in "Hf":
            self.row = min(self.rows - 1, p(0) - 1)
            self.column = min(self.columns - 1, p(1) - 1)
        elif final == "A":
            self.row = max(0, self.row - p(0))
        elif final == "B":
            self.row = min(self.rows - 1, self.row + p(0))
        elif final == "C":
            self.column = min(self.columns - 1, self.column + p(0))
        elif final == "D":
            self.column = max(0, self.column - p(0))
        elif final == "E":
            self.row, self.column = min(self.rows - 1, self.row + p(0)), 0
        elif final == "F":
            self.row, self.column = max(0, self.row - p(0)), 0
        elif final in "G`":
            self.column = min(self.columns - 1, p(0) - 1)
        elif final == "d":
            self.row = min(self.rows - 1, p(0) - 1)
        elif final == "J":
            mode = p(0, 0)
            if mode == 0:
                self.erase_cells(self.row, self.column, self.columns)
                for r in range(self.row + 1, self.rows):
                    self.erase_cells(r, 0, self.columns)
                if self.row == 0 and self.column == 0:
                    self.full_clears += 1
            elif mode == 1:
                for r in range(self.row):
                    self.erase_cells(r, 0, self.columns)
                self.erase_cells(self.row, 0, self.column + 1)
            elif mode in (2, 3):
                for r in range(self.rows):
                    self.erase_cells(r, 0, self.columns)
                self.full_clears += 1
        elif final == "K":
            mode = p(0, 0)
            start, end = {0: (self.column, self.columns), 1: (0, self.column + 1)}.get(
                mode, (0, self.columns))
            self.erase_cells(self.row, start, end)
        elif final == "X":
            self.erase_cells(self.row, self.column, self.column + p(0))
        elif final == "@":
            n = p(0)
            line = self.cells[self.row]
            line[self.column:] = ([self.erased()] * n + line[self.column:])[:self.columns -
                                                                            self.column]
            self.touched.update((self.row, c) for c in range(self.column, self.columns))
        elif final == "P":
            n = p(0)
            line = self.cells[self.row]
            rest = line[self.column + n:] + [self.erased()] * n
            line[self.column:] = rest[:self.columns - self.column]
            self.touched.update((self.row, c) for c in range(self.column, self.columns))
        elif final == "L":
            if self.top <= self.row <= self.bottom:
                self.scroll_down(p(0), top=self.row)
        elif final == "M":
            if self.top <= self.row <= self.bottom:
                self.scroll_up(p(0), top=self.row)
        elif final == "S":
            self.scroll_up(p(0))
        elif final == "T":
            self.scroll_down(p(0))
        elif final == "r":
            self.top = p(0) - 1
            self.bottom = min(self.rows - 1, p(1, self.rows) - 1)
            self.row = self.column = 0
        elif final == "b":
            for _ in range(p(0)):
                self.put(self.last_glyph)
        elif final == "m":
            self.sgr(params)
        elif final == "s":
            self.saved = (self.row, self.column, self.pen)
        elif final == "u":
            self.row, self.column, self.pen = self.saved

    def sgr(self, params):
        fg, bg, flags = self.pen
        params = [0 if v is None else v for v in params] or [0]
        i = 0
        while i < len(params):
            v = params[i]
            if v == 0:
                fg, bg, flags = DEFAULT_PEN
            elif v in (1, 2, 3, 4, 5, 7, 8):
                flags |= {1: BOLD, 2: DIM, 3: ITALIC, 4: UNDERLINE, 5: BLINK, 7: REVERSE,
                          8: INVISIBLE}[v]
            elif v == 22:
                flags &= ~(BOLD | DIM)
            elif v in (23, 24, 25, 27, 28):
                flags &= ~{23: ITALIC, 24: UNDERLINE, 25: BLINK, 27: REVERSE,
                           28: INVISIBLE}[v]
            elif 30 <= v <= 37:
                fg = v - 30
            elif 40 <= v <= 47:
                bg = v - 40
            elif 90 <= v <= 97:
                fg = v - 90 + 8
            elif 100 <= v <= 107:
                bg = v - 100 + 8
            elif v == 39:
                fg = -1
            elif v == 49:
                bg = -1
            elif v in (38, 48) and i + 2 < len(params) and params[i + 1] == 5:
                if v == 38:
                    fg = params[i + 2]
                else:
                    bg = params[i + 2]
                i += 2
            elif v in (38, 48) and i + 4 < len(params) and params[i + 1] == 2:
                colour = 1000 + (params[i + 2] << 16 | params[i + 3] << 8 | params[i + 4])
                if v == 38:
                    fg = colour
                else:
                    bg = colour
                i += 4
            i += 1
        self.pen = (fg, bg, flags)


def screen_differs(a, b, skip_clock=True):
    """Cells (row, column) whose look differs between two screens (lists of rows)."""
    changed = []
    for r in range(min(len(a), len(b))):
        for c in range(min(len(a[r]), len(b[r]))):
            if skip_clock and in_clock_area(r, c):
                continue
            if visual(a[r][c]) != visual(b[r][c]):
                changed.append((r, c))
    return changed


def same_screen(a, b):
    return len(a) == len(b) and not screen_differs(a, b)


# ---------------------------------------------------------------------------------------------
# The minimum for an update: the changed cells' glyphs, with the cursor moves and colour changes
# they need, for xterm-256color. No repeat or erase tricks: every changed cell is sent as its
# glyph. Gaps of unchanged cells are written over when that is cheaper than a cursor move.

def colour_code(colour, background):
    if colour == -1:
        return "49" if background else "39"
    if colour < 8:
        return ("4" if background else "3") + str(colour)
    if colour < 16:
        return ("10" if background else "9") + str(colour - 8)
    if colour < 1000:
        return ("48;5;" if background else "38;5;") + str(colour)
    rgb = colour - 1000
    return ("48;2;" if background else "38;2;") + "%d;%d;%d" % (rgb >> 16, rgb >> 8 & 255,
                                                               rgb & 255)


def sgr_cost(pen, cell):
    """Bytes to go from pen to a pen that shows the cell, and that pen."""
    glyph, want = cell
    blank = visual(cell)[0] == " " and len(visual(cell)) == 3
    fg, bg, flags = pen
    wfg, wbg, wflags = want
    if blank:
        # Only the background shows; reverse video moves it.
        if flags & REVERSE == wflags & REVERSE and (bg if not flags & REVERSE else fg) == \
                (wbg if not wflags & REVERSE else wfg):
            return 0, pen
        wfg = fg if not wflags & REVERSE else wfg
        wflags = (flags & ~REVERSE) | (wflags & REVERSE)
        want = (wfg, wbg, wflags)
        fg_needed = bool(wflags & REVERSE)
    else:
        fg_needed = True
    params = []
    if fg_needed and fg != wfg:
        params.append(colour_code(wfg, False))
    if bg != wbg:
        params.append(colour_code(wbg, True))
    for flag, (on, off) in FLAG_CODES.items():
        if wflags & flag and not flags & flag:
            params.append(on)
        elif flags & flag and not wflags & flag:
            if off not in params:
                params.append(off)
                # 22 turns off bold and dim together: put back the one that stays.
                if off == "22":
                    for keep in (BOLD, DIM):
                        if wflags & keep and FLAG_CODES[keep][0] not in params:
                            params.append(FLAG_CODES[keep][0])
    if not params:
        return 0, pen
    diff = 3 + len(";".join(params))
    reset = ["0"] + [colour_code(c, b) for c, b in ((wfg, False), (wbg, True)) if c != -1] + \
        [on for flag, (on, _) in FLAG_CODES.items() if wflags & flag]
    return min(diff, 3 + len(";".join(reset))), want


def csi_length(n, final_bytes=1):
    return 2 + (len(str(n)) if n != 1 else 0) + final_bytes


def move_cost(r0, c0, pending, r1, c1, rows=ROWS):
    if (r0, c0) == (r1, c1) and not pending:
        return 0
    if pending and c1 == 0 and r1 == r0 + 1 and r1 < rows:
        return 0  # the next glyph wraps to the start of the next row by itself
    if r1 == 0 and c1 == 0:
        best = 3
    elif c1 == 0:
        best = 3 + len(str(r1 + 1))
    else:
        best = 4 + len(str(r1 + 1)) + len(str(c1 + 1))
    dr = r1 - r0
    if dr == 0:
        vertical = 0
    elif dr > 0:
        vertical = min(dr, csi_length(dr), 3 + len(str(r1 + 1)))
    else:
        vertical = min(csi_length(-dr), 3 + len(str(r1 + 1)), 2 if dr == -1 else 99)
    dc = c1 - c0
    if dc == 0 and not pending:
        horizontal = 0
    elif c1 == 0:
        horizontal = 1
    elif dc > 0:
        horizontal = min(csi_length(dc), 3 + len(str(c1 + 1)))
    else:
        horizontal = min(-dc, csi_length(-dc), 3 + len(str(c1 + 1)), 1 + csi_length(c1))
    return min(best, vertical + horizontal)


def minimum_bytes(before, after, cells=None):
    """The least bytes that bring the terminal from the state before to the screen after.
    cells: the cells to send (default: those whose look changed)."""
    if cells is None:
        cells = screen_differs(before["cells"], after["cells"], skip_clock=False)
    wanted = after["cells"]
    row, column, pending, pen = before["row"], before["column"], before["pending_wrap"], \
        before["pen"]
    total = 0
    for r, c in sorted(cells):
        cell = wanted[r][c]
        move = move_cost(row, column, pending, r, c)
        # Writing over the unchanged cells between here and the target may be cheaper.
        if r == row and c > column and not pending:
            bridge, bridge_pen = 0, pen
            for gap in range(column, c):
                cost, bridge_pen = sgr_cost(bridge_pen, wanted[r][gap])
                bridge += cost + len(wanted[r][gap][0].encode())
            if bridge < move:
                move, pen = bridge, bridge_pen
        cost, pen = sgr_cost(pen, cell)
        total += move + cost + len(cell[0].encode())
        row, column = r, c
        pending = c == COLUMNS - 1
        if not pending:
            column += 1
    if after["visible"]:
        total += move_cost(row, column, pending, after["row"], after["column"])
        if after["style"] != before["style"]:
            total += 5  # DECSCUSR
    if after["visible"] != before["visible"]:
        total += 6  # DECTCEM
    return total


def full_repaint_bytes(after):
    """The least bytes of sending every cell of the screen, from a blank terminal."""
    blank = {"cells": [[BLANK] * COLUMNS for _ in range(ROWS)], "row": 0, "column": 0,
             "pending_wrap": False, "pen": DEFAULT_PEN, "visible": True, "style": 0}
    every = [(r, c) for r in range(ROWS) for c in range(COLUMNS)]
    return minimum_bytes(blank, after, every)


# ---------------------------------------------------------------------------------------------
# Programs in a pseudo-terminal

def key_strings():
    keys = {"right": b"\x1bOC", "down": b"\x1bOB", "f9": b"\x1b[20~", "f10": b"\x1b[21~"}
    try:
        curses.setupterm(TERM, sys.stdout.fileno() if sys.stdout.isatty() else -1)
        for name, cap in (("right", "kcuf1"), ("down", "kcud1"), ("f9", "kf9"),
                          ("f10", "kf10")):
            value = curses.tigetstr(cap)
            if value:
                keys[name] = value
    except Exception:  # no terminfo here: the xterm strings above
        pass
    keys.update({"enter": b"\r", "esc": b"\x1b"})
    return keys


def child_environment():
    env = {k: v for k, v in os.environ.items()
           if k not in ("TMUX", "STY", "ESCDELAY", "NO_COLOR", "COLUMNS", "LINES", "TERMINFO")
           and not k.startswith("LC_")}
    env.update({"TERM": TERM, "LANG": "C.UTF-8", "LC_ALL": "C.UTF-8"})
    return env


def set_size(fd, rows, columns):
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))


class Session:
    """One program in a pseudo-terminal of 80 x 25, with every byte it writes timed."""

    def __init__(self, argv, cwd, wrapper=None):
        read_end, write_end = os.pipe()
        argv = (wrapper or []) + argv
        env = child_environment()
        pid, fd = pty.fork()
        if pid == 0:
            try:
                os.close(read_end)
                set_size(0, ROWS, COLUMNS)
                os.chdir(cwd)
                started = time.perf_counter_ns()  # CLOCK_MONOTONIC, shared with the parent
                os.write(write_end, str(started).encode())
                os.close(write_end)
                os.execve(argv[0], argv, env)
            finally:
                os._exit(127)
        os.close(write_end)
        with os.fdopen(read_end, "rb") as pipe:
            self.started = int(pipe.read() or 0)
        self.pid, self.fd = pid, fd
        self.emulator = Emulator()
        self.exit_status = None
        self.rusage = None

    def capture(self, first_timeout, silence, until_bytes=None):
        """Reads until `silence` seconds pass without output (or nothing comes within
        first_timeout); returns [(arrival ns, bytes)]. Nothing is interpreted here, so the
        arrival times are not delayed by the emulator."""
        chunks = []
        received = 0
        deadline = time.perf_counter() + first_timeout
        while True:
            if chunks:
                wait = silence / 4 if until_bytes and received >= until_bytes else silence
            else:
                wait = max(0.0, deadline - time.perf_counter())
            ready, _, _ = select.select([self.fd], [], [], wait)
            if not ready:
                break
            try:
                data = os.read(self.fd, 65536)
            except OSError:
                break
            if not data:
                break
            chunks.append((time.perf_counter_ns(), data))
            received += len(data)
        return chunks

    def send(self, data):
        sent = time.perf_counter_ns()
        os.write(self.fd, data)
        return sent

    def resize(self, rows, columns):
        set_size(self.fd, rows, columns)  # the kernel sends SIGWINCH to the program

    def vm_hwm_kib(self, pid=None):
        try:
            with open("/proc/%d/status" % (pid or self.pid)) as status:
                for line in status:
                    if line.startswith("VmHWM:"):
                        return int(line.split()[1])
        except OSError:
            return None
        return None

    def wait(self, timeout=5.0):
        deadline = time.perf_counter() + timeout
        while time.perf_counter() < deadline:
            try:
                pid, status, rusage = os.wait4(self.pid, os.WNOHANG)
            except ChildProcessError:
                return self.exit_status
            if pid == self.pid:
                self.exit_status, self.rusage = os.waitstatus_to_exitcode(status), rusage
                break
            # Keep the terminal drained so the program's last writes never block.
            ready, _, _ = select.select([self.fd], [], [], 0.01)
            if ready:
                try:
                    os.read(self.fd, 65536)
                except OSError:
                    pass
        else:
            os.kill(self.pid, signal.SIGKILL)
            _, status, self.rusage = os.wait4(self.pid, 0)
            self.exit_status = None
        os.close(self.fd)
        return self.exit_status


def feed(session, chunks):
    for _, data in chunks:
        session.emulator.feed(data)


def settle(session, timeout=5.0):
    chunks = session.capture(first_timeout=timeout, silence=0.4)
    feed(session, chunks)
    return chunks


# ---------------------------------------------------------------------------------------------
# Fixtures

def entry(track, reply, mh):
    track_bytes = track.encode("cp437")[:20].ljust(20, b"\0")
    reply_bytes = reply.encode("cp437")[:40].ljust(40, b"\0")
    return track_bytes + reply_bytes + bytes([mh])


def write_family(directory):
    """BENCH.!01 and BENCH.!02: tables with text in most rows, in different words, so that a
    link switch changes many cells."""
    for link, words in ((1, ("HELLO", "Good morning, how can I help you today")),
                        (2, ("GOODBYE", "See you soon, and thank you for calling"))):
        table = b""
        for row in range(16):
            if row < 12:
                table += entry("%s %02d" % (words[0], row + 1), "%s %d" % (words[1], row),
                               (row * 7 + link) % 100)
            else:
                table += entry("", "", 0)
        assert len(table) == 976
        with open(os.path.join(directory, "BENCH.!%02d" % link), "wb") as f:
            f.write(table)


# ---------------------------------------------------------------------------------------------
# Measurements

def describe_bytes(data):
    return data.decode("utf-8", "replace").replace("\x1b", "\\E")


class KeyResult:
    def __init__(self, name):
        self.name = name
        self.bytes, self.minimum, self.touched, self.clears, self.times = [], [], [], [], []
        self.labels = []
        self.retries = 0
        self.example = b""
        self.full_minimum = False  # the minimum is a full repaint (a resize)

    def ratios(self):
        return [b / m for b, m in zip(self.bytes, self.minimum) if m]


def measure_key(session, result, key, label="", header_changes=False):
    """Sends one key, waits for its whole update and records its bytes, the minimum for the
    change it made, the cells it touched and the time to its last byte. False when the clock
    was redrawn during the update: the key has acted, but the sample is not kept. With
    header_changes the key itself redraws the date and clock (a new pass)."""
    before = session.emulator.snapshot()
    session.emulator.reset_counters()
    sent = session.send(key)
    chunks = session.capture(first_timeout=0.3, silence=0.05)
    feed(session, chunks)
    after = session.emulator.snapshot()
    changed = screen_differs(before["cells"], after["cells"], skip_clock=False)
    if not header_changes and any(in_clock_area(r, c) for r, c in changed):
        result.retries += 1
        return False
    data = b"".join(d for _, d in chunks)
    result.bytes.append(len(data))
    result.labels.append(label)
    result.minimum.append(minimum_bytes(before, after))
    result.touched.append(len(session.emulator.touched))
    result.clears.append(session.emulator.full_clears)
    if chunks:
        result.times.append((chunks[-1][0] - sent) / 1e6)
    if not result.example:
        result.example = data
    return True


def repeat_key(session, result, key, count, label=None):
    """Sends the key until `count` updates are measured; returns how many times it was sent.
    label(i) names the i-th sending (for example the cell the highlight leaves)."""
    sent = 0
    while len(result.bytes) < count and sent < 2 * count + 3:
        measure_key(session, result, key, label(sent) if label else "")
        sent += 1
    return sent


def spread(values):
    if not values:
        return None
    ordered = sorted(values)

    def at(q):
        return ordered[min(len(ordered) - 1, int(q * (len(ordered) - 1) + 0.5))]
    return {"median": statistics.median(ordered), "p10": at(0.1), "p90": at(0.9),
            "min": ordered[0], "max": ordered[-1], "n": len(ordered)}


def startup_runs(argv, cwd, quit_key, runs, reference_screen, reference_bytes):
    """Start-up to the first complete screen, `runs` times: from the exec of the program to the
    arrival of the byte that completes the screen."""
    times = []
    failures = 0
    for _ in range(runs):
        session = Session(argv, cwd)
        chunks = session.capture(first_timeout=5.0, silence=0.3, until_bytes=reference_bytes)
        complete = None
        for arrival, data in chunks:
            session.emulator.feed(data)
            if same_screen(session.emulator.cells, reference_screen):
                complete = arrival
                break
        session.send(quit_key)
        session.wait()
        if complete is None:
            failures += 1
        else:
            times.append((complete - session.started) / 1e6)
    return times, failures


def reference_screen_of(argv, cwd, quit_key):
    session = Session(argv, cwd)
    chunks = settle(session)
    screen = [list(row) for row in session.emulator.cells]
    total = sum(len(d) for _, d in chunks)
    snapshot = session.emulator.snapshot()
    session.send(quit_key)
    session.wait()
    return screen, total, snapshot


def find_children(pid):
    try:
        with open("/proc/%d/task/%d/children" % (pid, pid)) as f:
            return [int(x) for x in f.read().split()]
    except OSError:
        return []


def run_editor_session(binary, workdir, keys, runs):
    """The bytes-per-key session: every key after the first screen has settled. The session runs
    under /usr/bin/time when it is there, for the peak resident memory of the whole session."""
    results = {}
    wrapper = None
    rss_file = os.path.join(workdir, "rss.txt")
    if os.access("/usr/bin/time", os.X_OK):
        wrapper = ["/usr/bin/time", "-f", "%M", "-o", rss_file]
    session = Session([binary, "BENCH.!01"], workdir, wrapper=wrapper)
    first = settle(session)
    first_screen = session.emulator.snapshot()
    program_pid = session.pid
    if wrapper:
        for _ in range(50):
            children = find_children(session.pid)
            if children:
                program_pid = children[0]
                break
            time.sleep(0.01)
    hwm = []

    def note_memory():
        value = session.vm_hwm_kib(program_pid)
        if value:
            hwm.append(value)

    def result(name):
        results[name] = KeyResult(name)
        return results[name]

    note_memory()
    fields = ("Track String", "Reply String", "MH")
    rights = repeat_key(session, result("Right (grid move)"), keys["right"], runs,
                        lambda i: "%s to %s, row 1" % (fields[i % 3], fields[(i + 1) % 3]))
    column = rights % 3
    downs = repeat_key(session, result("Down (grid move)"), keys["down"], runs,
                       lambda i: "%s, row %d to %d" % (fields[column], i % 16 + 1,
                                                       (i + 1) % 16 + 1))
    # Back to the first cell, a Track String with text, for the cell editor.
    ignored = KeyResult("ignored")
    for _ in range((3 - rights % 3) % 3):
        measure_key(session, ignored, keys["right"])
    for _ in range((16 - downs % 16) % 16):
        measure_key(session, ignored, keys["down"])
    measure_key(session, result("Enter (open the cell editor)"), keys["enter"])
    repeat_key(session, result("typed character in the cell editor"), b"x", min(runs, 15))
    measure_key(session, result("F9 (drop the cell edit)"), keys["f9"])
    repeat_key(session, result("S (save)"), b"S", min(runs, 10))
    note_memory()
    switch_l, switch_digit, switch_enter = result("L (link prompt)"), \
        result("digit at the link prompt"), result("Enter at the link prompt (link switch)")
    switch_erase = result("Backspace at the link prompt")
    for i in range(min(runs, 10)):
        # The prompt shows the current number with the cursor after it: erase it, type the other.
        measure_key(session, switch_l, b"L")
        measure_key(session, switch_erase, b"\x7f")
        measure_key(session, switch_digit, b"2" if i % 2 == 0 else b"1")
        measure_key(session, switch_enter, keys["enter"], "to link %d" % (2 - i % 2))
    note_memory()
    # A new pass and a resize: the two cases where a full repaint is expected.
    measure_key(session, result("F9 (new pass: frame and name prompt)"), keys["f9"],
                header_changes=True)
    for ch in b"BENCH":
        measure_key(session, ignored, bytes([ch]))
    measure_key(session, result("Enter at the name prompt (open the family)"), keys["enter"],
                header_changes=True)
    resize = result("resize 100 x 30 and back to 80 x 25")
    session.emulator.reset_counters()
    session.resize(30, 100)
    session.emulator.resize(30, 100)
    feed(session, session.capture(first_timeout=1.0, silence=0.2))
    session.emulator.reset_counters()
    session.resize(ROWS, COLUMNS)
    sent = time.perf_counter_ns()
    chunks = session.capture(first_timeout=1.0, silence=0.2)
    session.emulator.resize(ROWS, COLUMNS)
    feed(session, chunks)
    after = session.emulator.snapshot()
    resize.bytes.append(sum(len(d) for _, d in chunks))
    resize.labels.append("")
    # After a resize the terminal's contents are not known: the whole screen must be sent.
    resize.minimum.append(full_repaint_bytes(after))
    resize.full_minimum = True
    resize.touched.append(len(session.emulator.touched))
    resize.clears.append(session.emulator.full_clears)
    if chunks:
        resize.times.append((chunks[-1][0] - sent) / 1e6)
    note_memory()
    session.send(keys["f10"])
    status = session.wait()
    rss = None
    if wrapper:
        try:
            with open(rss_file) as f:
                rss = int(f.read().split()[-1])
        except (OSError, ValueError, IndexError):
            rss = None
    return {"results": results, "first_bytes": sum(len(d) for _, d in first),
            "first_screen": first_screen, "status": status, "hwm_kib": max(hwm) if hwm else None,
            "maxrss_kib": rss}


def run_trivial_session(binary, keys, runs):
    wrapper = None
    workdir = tempfile.mkdtemp(prefix="quorvax-trivial-")
    rss_file = os.path.join(workdir, "rss.txt")
    if os.access("/usr/bin/time", os.X_OK):
        wrapper = ["/usr/bin/time", "-f", "%M", "-o", rss_file]
    session = Session([binary], workdir, wrapper=wrapper)
    first = settle(session)
    first_screen = session.emulator.snapshot()
    right = KeyResult("Right")
    repeat_key(session, right, keys["right"], runs)
    down = KeyResult("Down")
    repeat_key(session, down, keys["down"], runs)
    session.send(b"q")
    session.wait()
    rss = None
    try:
        with open(rss_file) as f:
            rss = int(f.read().split()[-1])
    except (OSError, ValueError, IndexError):
        pass
    shutil.rmtree(workdir, ignore_errors=True)
    return {"right": right, "down": down, "first_bytes": sum(len(d) for _, d in first),
            "first_screen": first_screen, "maxrss_kib": rss}


COUNT_LINKS_SIZES = (100000, 1000000)


def run_count_links(build, runs):
    """The family search at each size beside its getdents64 floor: {entries: results}. The
    largest size takes a third of the runs, as each of its rounds takes a second."""
    tool = os.path.join(build, "bench", "bench_count_links")
    by_size = {}
    for entries in COUNT_LINKS_SIZES:
        n = runs if entries == COUNT_LINKS_SIZES[0] else max(5, runs // 3)
        process = subprocess.run([tool, "--entries", str(entries), "--runs", str(n)],
                                 capture_output=True, text=True)
        results = {"runs": n}
        for line in process.stdout.splitlines():
            if line.startswith("RESULT "):
                _, name, *pairs = line.split()
                results[name] = {k: float(v) for k, v in (p.split("=") for p in pairs)}
        results["returncode"] = process.returncode
        results["stderr"] = process.stderr
        by_size[entries] = results
    return by_size


def count_links_report(count):
    """The family search's rows of the times table, the notes below it, and whether it met its
    targets: at most 1.1 x the floor at every size, and the cost per entry at the largest size
    within 1.2 x of that at the smallest."""
    rows, notes, ok, per_entry = [], [], True, {}
    for entries, r in count.items():
        cl, fl, ls = r.get("count_links_ms"), r.get("getdents_floor_ms"), r.get("ls_f_ms")
        check = r.get("count_links_result")
        if not (cl and fl and ls and check):
            rows.append("| family search, %d entries | failed: %s | | | | |" % (
                entries, r.get("stderr", "").strip()))
            ok = False
            continue
        size_ok = cl["median"] <= 1.1 * fl["median"]
        ok = ok and size_ok
        per_entry[entries] = (1e6 * cl["median"] / entries, 1e6 * fl["median"] / entries)
        rows.append("| family search (CountLinks), %s entries, %d links (%d runs) | %s | %s "
                    "(getdents64 loop, 1 MiB buffer) | %.2f | ≤ 1.1 × | %s |" % (
                        format(entries, ","), check["expected"], r["runs"], ms(cl), ms(fl),
                        cl["median"] / fl["median"], yes(size_ok)))
        rows.append("| `ls -f` of the same %s entries, process start included | — | %s | %.2f | "
                    "— | — |" % (format(entries, ","), ms(ls), cl["median"] / ls["median"]))
        right = (check["count"] == check["expected"] and check["date_ok"] and
                 check["opens"] == 1 and check["stat"] == 1 and
                 check["floor_count"] == check["expected"])
        ok = ok and right
        notes.append("Family search checks, %s entries: count %d (expected %d), date of the "
                     "current link %s; per search %d directory open, %d getdents64 reads, %d "
                     "time stamp request; the floor counted %d." % (
                         format(entries, ","), check["count"], check["expected"],
                         "right" if check["date_ok"] else "WRONG", check["opens"],
                         check["reads"], check["stat"], check["floor_count"]))
    if len(per_entry) == len(count) >= 2:
        small, large = per_entry[min(per_entry)], per_entry[max(per_entry)]
        linear = large[0] <= 1.2 * small[0]
        ok = ok and linear
        notes.append("Cost per entry: %s ns (floor %s ns); at the largest size %.2f × that at "
                     "the smallest (target ≤ 1.2 ×): %s." % (
                         ", ".join("%.0f" % v[0] for _, v in sorted(per_entry.items())),
                         ", ".join("%.0f" % v[1] for _, v in sorted(per_entry.items())),
                         large[0] / small[0], yes(linear)))
    return rows, notes, ok


# ---------------------------------------------------------------------------------------------
# The table

def ms(s):
    return "%.2f (%.2f–%.2f)" % (s["median"], s["p10"], s["p90"]) if s else "—"


def yes(ok):
    return "**yes**" if ok else "**NO**"


def machine_line():
    cpu = platform.processor() or platform.machine()
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    cpu = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    nc = curses.ncurses_version
    return "%s, %d CPUs, Linux %s, ncurses %d.%d.%d, Python %s" % (
        cpu, os.cpu_count() or 0, platform.release(), nc.major, nc.minor, nc.patch,
        platform.python_version())


def print_report(editor, trivial, start_q, start_t, count, args):
    results = editor["results"]
    full = full_repaint_bytes(editor["first_screen"])
    cells = ROWS * COLUMNS
    out = []
    out.append("Quorvax benchmark, %s" % time.strftime("%Y-%m-%d %H:%M"))
    out.append("")
    out.append("Machine: %s. TERM=%s, %d x %d, after the first screen settled." %
               (machine_line(), TERM, COLUMNS, ROWS))
    out.append("")
    out.append("Bytes written to the terminal per key. Minimum: the changed cells' glyphs with the "
               "cursor moves and colour changes they need. Full repaint: every cell of the "
               "screen sent, at least %d bytes (the first screen took %d)." %
               (full, editor["first_bytes"]))
    out.append("")
    out.append("| Key | bytes: median (max) | minimum: median | × minimum: median (worst) | "
               "% of full repaint | cells sent | full clear | target | met |")
    out.append("|---|---|---|---|---|---|---|---|---|")
    repaint_allowed = ("F9 (new pass", "resize")
    keys_without_full_repaint = True
    grid_ok = True
    worst_notes = []
    for name, r in results.items():
        if not r.bytes:
            continue
        b = statistics.median(r.bytes)
        m = statistics.median(r.minimum)
        ratios = r.ratios()
        if ratios:
            worst = max(range(len(r.bytes)),
                        key=lambda i: r.bytes[i] / r.minimum[i] if r.minimum[i] else 0)
            ratio = "%.2f (%.2f)" % (statistics.median(ratios), max(ratios))
            if r.labels[worst]:
                worst_notes.append("%s: worst %s, %d bytes against %d." % (
                    name, r.labels[worst], r.bytes[worst], r.minimum[worst]))
        else:
            ratio = "—" if max(r.bytes) == 0 else "∞"
        allowed = name.startswith(repaint_allowed)
        full_repaint = max(r.touched) >= 0.9 * cells or max(r.clears) > 0
        if "grid move" in name:
            target = "≤ 1.5 × minimum"
            ok = bool(ratios) and max(ratios) <= 1.5 and not full_repaint
            grid_ok = grid_ok and ok
        elif allowed:
            target = "full repaint allowed"
            ok = True
        else:
            target = "no full repaint"
            ok = not full_repaint
        if not allowed and full_repaint:
            keys_without_full_repaint = False
        out.append("| %s | %d (%d) | %s | %s | %.0f%% | %d | %s | %s | %s |" % (
            name, b, max(r.bytes), "full repaint" if r.full_minimum else "%d" % m, ratio,
            100.0 * b / full, max(r.touched), "yes" if max(r.clears) else "no", target,
            yes(ok)))
    out.append("")
    out.extend(worst_notes)
    out.append("")

    right_q = spread(results["Right (grid move)"].times)
    down_q = spread(results["Down (grid move)"].times)
    right_t, down_t = spread(trivial["right"].times), spread(trivial["down"].times)
    sq, st = spread(start_q[0]), spread(start_t[0])
    out.append("Times in milliseconds: median (10th–90th percentile), each against its "
               "reference measured in the same run.")
    out.append("")
    out.append("| What | Quorvax | reference | ratio | target | met |")
    out.append("|---|---|---|---|---|---|")
    start_ok = sq and st and sq["median"] <= 2 * st["median"]
    out.append("| start-up to first complete screen (%d runs) | %s | %s (trivial ncurses screen) | "
               "%.2f | ≤ 2 × | %s |" % (sq["n"] if sq else 0, ms(sq), ms(st),
                                          sq["median"] / st["median"] if sq and st else 0,
                                          yes(start_ok)))
    for label, q, t in (("Right", right_q, right_t), ("Down", down_q, down_t)):
        out.append("| key to complete update, %s (%d keys) | %s | %s (trivial: 20-cell "
                   "highlight move) | %.2f | — | — |" % (
                       label, q["n"] if q else 0, ms(q), ms(t),
                       q["median"] / t["median"] if q and t else 0))
    for name in ("typed character in the cell editor", "Enter at the link prompt (link switch)"):
        s = spread(results[name].times)
        out.append("| key to complete update, %s (%d keys) | %s | — | — | — | — |" % (
            name, s["n"] if s else 0, ms(s)))
    count_rows, count_notes, count_ok = count_links_report(count)
    out.extend(count_rows)
    out.append("")
    for note in count_notes:
        out.append(note)
        out.append("")
    mem = [v for v in (editor["maxrss_kib"], editor["hwm_kib"]) if v]
    peak = max(mem) if mem else None
    out.append("| Memory | Quorvax | reference | target | met |")
    out.append("|---|---|---|---|---|")
    out.append("| peak resident memory, whole session | %s | %s (trivial ncurses screen) | "
               "< 8 MiB | %s |" % (
                   "%.1f MiB" % (peak / 1024) if peak else "—",
                   "%.1f MiB" % (trivial["maxrss_kib"] / 1024) if trivial["maxrss_kib"]
                   else "—", yes(peak is not None and peak < 8 * 1024)))
    out.append("")
    out.append("Peak memory: ru_maxrss of the session's process (through /usr/bin/time) and "
               "VmHWM read during the session; the larger is shown. Exit status of the session: "
               "%s." % editor["status"])
    out.append("")
    out.append("Targets: grid move ≤ 1.5 × minimum bytes: %s; no key causes a full repaint "
               "(other than a new pass and a resize): %s; start-up ≤ 2 × trivial ncurses: %s; "
               "family search ≤ 1.1 × the getdents64 floor at 10^5 and 10^6 entries, linear in the "
               "entries: %s; peak memory < 8 MiB: %s." % (
                   yes(grid_ok), yes(keys_without_full_repaint), yes(start_ok), yes(count_ok),
                   yes(peak is not None and peak < 8 * 1024)))
    if start_q[1] or start_t[1]:
        out.append("")
        out.append("Start-up runs whose screen never completed: Quorvax %d, trivial %d." %
                   (start_q[1], start_t[1]))
    print("\n".join(out))
    if args.verbose:
        print()
        for name, r in results.items():
            print("%s: %s" % (name, describe_bytes(r.example)[:600]))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build", help="a configured CMake build directory")
    parser.add_argument("--runs", type=int, default=31,
                        help="start-up and CountLinks runs (default 31)")
    parser.add_argument("--key-runs", type=int, default=60,
                        help="timed keys per grid move (default 60)")
    parser.add_argument("--no-build", action="store_true", help="use the targets as built")
    parser.add_argument("--quick", action="store_true", help="few runs, for a trial")
    parser.add_argument("--verbose", action="store_true",
                        help="also print the bytes each key sent")
    args = parser.parse_args()
    if args.quick:
        args.runs, args.key_runs = 5, 10
    build = os.path.abspath(args.build)
    if not args.no_build:
        step = subprocess.run(["cmake", "--build", build, "-j", str(os.cpu_count() or 2),
                               "--target", "quorvax", "bench_count_links",
                               "bench_trivial_screen"])
        if step.returncode != 0:
            print("run.py: building the benchmark targets in %s failed" % build, file=sys.stderr)
            return 2
    binary = os.path.join(build, "quorvax")
    trivial_binary = os.path.join(build, "bench", "bench_trivial_screen")
    for path in (binary, trivial_binary):
        if not os.access(path, os.X_OK):
            print("run.py: %s is missing" % path, file=sys.stderr)
            return 2
    keys = key_strings()
    workdir = tempfile.mkdtemp(prefix="quorvax-bench-")
    try:
        write_family(workdir)
        print("measuring bytes per key ...", file=sys.stderr)
        editor = run_editor_session(binary, workdir, keys, args.key_runs)
        trivial = run_trivial_session(trivial_binary, keys, args.key_runs)
        # The editor session above left BENCH.!01 as it found it (F10 saves it unchanged).
        print("measuring start-up ...", file=sys.stderr)
        q_argv, t_argv = [binary, "BENCH.!01"], [trivial_binary]
        q_screen, q_bytes, _ = reference_screen_of(q_argv, workdir, keys["esc"])
        t_screen, t_bytes, _ = reference_screen_of(t_argv, workdir, b"q")
        start_q, start_t = ([], 0), ([], 0)
        # Alternate the two programs in rounds, so that both see the same machine.
        rounds = 4
        for i in range(rounds):
            n = args.runs // rounds + (1 if i < args.runs % rounds else 0)
            tq, fq = startup_runs(q_argv, workdir, keys["esc"], n, q_screen, q_bytes)
            tt, ft = startup_runs(t_argv, workdir, b"q", n, t_screen, t_bytes)
            start_q = (start_q[0] + tq, start_q[1] + fq)
            start_t = (start_t[0] + tt, start_t[1] + ft)
        print("measuring CountLinks ...", file=sys.stderr)
        count = run_count_links(build, args.runs)
        print_report(editor, trivial, start_q, start_t, count, args)
    finally:
        shutil.rmtree(workdir, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
