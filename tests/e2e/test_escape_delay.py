"""The Esc delay: after an Esc the program waits about 25 ms (ESCDELAY milliseconds when it is
set) for the rest of a key's sequence. Up arrives as Esc and then "[A" in a second write: after a
pause shorter than the delay the two are one key, after a longer one they are Esc and then two
characters. The cell editor shows which: Up does nothing there, and Esc and characters are
stored, Esc as its glyph.
"""

import os
import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import emulator  # noqa: E402
import tmuxdrive as t  # noqa: E402
from test_terminal_faults import STATUS_LINE, PtyProgram  # noqa: E402

CELL_ROW, CELL_COLUMN, CELL_WIDTH = 8, 11, 20  # the Track String of row 1
SHADE = "\u2591"
ONE_KEY = "Z" + SHADE * 19                  # Up did nothing, then Z
ESC_THEN_TEXT = "\u2190[AZ" + SHADE * 16    # Esc stored as its glyph, then "[", "A", "Z"
TRIALS = 5  # a pause the machine stretched past its bound proves nothing; try again


class Screen:
    """The program on a pty, its output followed by the project's emulator."""

    def __init__(self, program):
        self.program = program
        self.terminal, self.stream = emulator.attach(80, 25)
        self.seen = 0

    def follow(self):
        self.stream.feed(self.program.output[self.seen:])
        self.seen = len(self.program.output)

    def cell(self):
        self.follow()
        row = self.terminal.display[CELL_ROW - 1]
        return row[CELL_COLUMN - 1:CELL_COLUMN - 1 + CELL_WIDTH]

    def wait(self, predicate, what, timeout=10.0):
        deadline = time.time() + timeout
        while True:
            self.follow()
            if predicate():
                return
            if time.time() > deadline:
                raise t.Failure("timed out waiting for %s: the cell shows %r" %
                                (what, self.cell()))
            self.program.pump(0.02)

    def editing(self):
        cursor = self.terminal.cursor
        return (not cursor.hidden and (cursor.x, cursor.y) == (CELL_COLUMN - 1, CELL_ROW - 1)
                and self.cell() == SHADE * CELL_WIDTH)


def split_up_arrow(screen, pause):
    """Opens the cell editor on the empty cell, sends Esc, waits `pause` seconds, sends "[A",
    then Z. Returns what the cell shows and how long the pause really took."""
    fd = screen.program.fd
    os.write(fd, b"\r")
    screen.wait(screen.editing, "the cell editor")  # the program now waits for a key
    started = time.monotonic()
    os.write(fd, b"\x1b")
    time.sleep(pause)
    os.write(fd, b"[A")
    took = time.monotonic() - started
    os.write(fd, b"Z")
    screen.wait(lambda: "Z" in screen.cell(), "the Z typed last")
    shown = screen.cell()
    os.write(fd, b"\x1b[20~")  # F9: the edit is dropped and the grid takes keys again
    screen.wait(lambda: screen.terminal.cursor.hidden and screen.cell() == SHADE * CELL_WIDTH,
                "the grid after F9")
    return shown, took


def check_pause(binary, escdelay, pause, bound, expected):
    """The pause gives the expected cell. For a pause inside the delay, only a trial whose pause
    stayed below `bound` seconds counts; the program itself may wake as late as it likes."""
    with t.Scratch() as cwd:
        shell = ("ESCDELAY=%d" % escdelay) if escdelay is not None else None
        with PtyProgram(binary, cwd, shell=shell) as program:
            program.read_until(STATUS_LINE)
            screen = Screen(program)
            for _ in range(TRIALS):
                shown, took = split_up_arrow(screen, pause)
                if bound is None or took < bound:
                    break
            else:
                raise t.Failure("no pause below %.3f s in %d trials" % (bound, TRIALS))
            what = "default delay" if escdelay is None else "ESCDELAY=%d" % escdelay
            t.expect(shown == expected,
                     "%s, a pause of %.3f s: the cell shows %r, not %r" %
                     (what, took, shown, expected))


def check_default_delay(binary):
    """Without ESCDELAY: a pause of 5 ms is inside the delay, one of 500 ms is past it."""
    check_pause(binary, None, 0.005, 0.020, ONE_KEY)
    check_pause(binary, None, 0.5, None, ESC_THEN_TEXT)


def check_escdelay(binary):
    """ESCDELAY=400: a pause of 150 ms is inside the delay, one of a second past it."""
    check_pause(binary, 400, 0.15, 0.35, ONE_KEY)
    check_pause(binary, 400, 1.0, None, ESC_THEN_TEXT)


if __name__ == "__main__":
    t.run_checks([check_default_delay, check_escdelay])
