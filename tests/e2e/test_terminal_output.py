"""Cursor shapes and the bell as the terminal receives them, read byte for byte from a pty.

tmux cannot report a cursor style, so these checks run the program on a pty of their own and
look for the sequences it writes: DECSCUSR where the entry has Ss, CSI ? n c on the Linux
console, curses' visible and very visible cursor elsewhere.
"""

import fcntl
import os
import pty
import re
import select
import struct
import sys
import termios
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import tmuxdrive as t  # noqa: E402

ENTER, INS, F10, ESC = b"\r", b"\x1b[2~", b"\x1b[21~", b"\x1b"
HIDE = b"\x1b[?25l"


class PtyRun:
    def __init__(self, binary, cwd, term, env=None):
        environment = dict(os.environ, TERM=term, LANG="C.UTF-8", LC_ALL="")
        environment.pop("NO_COLOR", None)
        environment.update(env or {})
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.chdir(cwd)
            os.execve(binary, [binary, "SHAPES"], environment)
        fcntl.ioctl(self.fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        self.status = None

    def read(self, quiet=0.3, timeout=5.0):
        """Everything the program writes until it has been quiet for a while."""
        data = b""
        deadline = time.time() + timeout
        last = time.time()
        while time.time() < deadline and time.time() - last < quiet:
            ready, _, _ = select.select([self.fd], [], [], 0.05)
            if ready:
                try:
                    chunk = os.read(self.fd, 65536)
                except OSError:
                    break
                if not chunk:
                    break
                data += chunk
                last = time.time()
        return data

    def key(self, data):
        os.write(self.fd, data)
        return self.read()

    def close(self):
        try:
            os.kill(self.pid, 9)
        except ProcessLookupError:
            pass
        try:
            _, status = os.waitpid(self.pid, 0)
            self.status = status
        except ChildProcessError:
            pass
        os.close(self.fd)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False


def expect_in(data, sequence, what):
    t.expect(sequence in data, "%s: %r not in %r" % (what, sequence, data[-200:]))


def expect_no_style(data, what):
    match = re.search(rb"\x1b\[[0-9]* q", data)
    t.expect(match is None, "%s: %r" % (what, match and match.group(0)))


def check_decscusr(binary):
    """tmux-256color has Ss: insert a block, overwrite an underline, the user's shape kept."""
    for env in [{}, {"NO_COLOR": "1"}]:  # the monochrome shapes look the same
        with t.Scratch() as cwd, PtyRun(binary, cwd, "tmux-256color", env) as p:
            start = p.read(quiet=0.5)
            expect_in(start, HIDE, "the cursor is hidden on the grid")
            expect_no_style(start, "a cursor style at start")
            edit = p.key(ENTER)
            expect_in(edit, b"\x1b[?25h", "a visible cursor in the cell editor")
            expect_no_style(edit, "the standard shape is the terminal's own")
            expect_in(p.key(INS), b"\x1b[1 q", "insert as a block")
            expect_in(p.key(INS), b"\x1b[3 q", "overwrite as an underline")
            expect_in(p.key(F10), HIDE, "hidden after the edit")
            again = p.key(ENTER)
            expect_in(again, b"\x1b[0 q", "the standard shape again after a style of ours")
            expect_in(p.key(INS), b"\x1b[1 q", "insert as a block")
            p.key(F10)
            end = p.key(ESC)
            expect_in(end, b"\x1b[0 q", "the user's shape given back at exit")
            t.expect(end.rfind(b"\x1b[0 q") < end.rfind(b"\x1b[?1049l"),
                     "the shape is reset before the alternate screen is left")


def check_break_with_styled_cursor(binary):
    """Ctrl+C while the insert block shows: the default style is still given back."""
    for term, block, default in [("tmux-256color", b"\x1b[1 q", b"\x1b[0 q"),
                                 ("linux", b"\x1b[?6c", b"\x1b[?0c")]:
        with t.Scratch() as cwd, PtyRun(binary, cwd, term) as p:
            p.read(quiet=0.5)
            p.key(ENTER)
            expect_in(p.key(INS), block, "%s: insert as a block" % term)
            end = p.key(b"\x03")
            expect_in(end, default, "%s: the default cursor after Ctrl+C" % term)
            expect_in(end, b"^C", "%s: ^C after Ctrl+C" % term)


def check_exit_without_style(binary):
    """A run that never styled the cursor leaves the user's shape alone."""
    with t.Scratch() as cwd, PtyRun(binary, cwd, "xterm-256color") as p:
        p.read(quiet=0.5)
        p.key(ENTER)
        p.key(F10)
        end = p.key(ESC)
        expect_no_style(end, "a cursor style sent at exit")
        expect_in(end, b"\x1b[?25h", "the cursor visible at exit")


def check_linux_console(binary):
    with t.Scratch() as cwd, PtyRun(binary, cwd, "linux") as p:
        p.read(quiet=0.5)
        p.key(ENTER)
        expect_in(p.key(INS), b"\x1b[?6c", "insert as a full block")
        expect_in(p.key(INS), b"\x1b[?2c", "overwrite as an underline")
        p.key(F10)
        end = p.key(ESC)
        expect_in(end, b"\x1b[?0c", "the console's cursor back at exit")


def check_without_style_sequence(binary):
    """screen has no Ss: insert is curses' very visible cursor, overwrite the normal one."""
    with t.Scratch() as cwd, PtyRun(binary, cwd, "screen") as p:
        p.read(quiet=0.5)
        p.key(ENTER)
        expect_in(p.key(INS), b"\x1b[34l", "insert as the very visible cursor")
        expect_in(p.key(INS), b"\x1b[34h\x1b[?25h", "overwrite as the normal cursor")
        p.key(F10)
        p.key(ESC)


def check_bell(binary):
    """Backspace in an empty cell sounds the bell once; moving over the grid does not."""
    with t.Scratch() as cwd, PtyRun(binary, cwd, "tmux-256color") as p:
        t.expect(b"\x07" not in p.read(quiet=0.5), "a bell at start")
        t.expect(b"\x07" not in p.key(b"\x1b[B") + p.key(ENTER), "a bell without a refusal")
        t.expect(p.key(b"\x7f").count(b"\x07") == 1, "no single bell for a refused Backspace")
        t.expect(p.key(b"\x7f").count(b"\x07") == 1, "no bell for the second refusal")
        t.expect(b"\x07" not in p.key(b"a") + p.key(b"\x7f"), "a bell for a Backspace that worked")


def check_grid_move_is_light(binary):
    """A grid move sends only the two changed cells: no attribute reset, no clear, a few bytes."""
    with t.Scratch() as cwd, PtyRun(binary, cwd, "xterm-256color") as p:
        p.read(quiet=0.5)
        for name, key in [("Right", b"\x1bOC"), ("Down", b"\x1bOB"), ("Left", b"\x1bOD")]:
            sent = p.key(key)
            # Both cells are drawn again (the colours are sent only where they change).
            t.expect(sent.count("\u2591".encode()) >= 40, "%s: the cells were not redrawn: %r"
                     % (name, sent))
            for reset in [b"\x1b[m", b"\x1b[0m", b"\x1b(B", b"\x1b[2J", b"\x1b[J"]:
                t.expect(reset not in sent, "%s sent %r: %r" % (name, reset, sent))
            # Two cells of at most 40 glyphs of 3 bytes, their colours and the moves between.
            t.expect(len(sent) < 300, "%s sent %d bytes: %r" % (name, len(sent), sent))


if __name__ == "__main__":
    t.run_checks([check_bell, check_decscusr, check_break_with_styled_cursor, check_exit_without_style, check_linux_console,
                  check_without_style_sequence, check_grid_move_is_light])
