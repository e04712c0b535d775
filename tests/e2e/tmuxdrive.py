"""Drives the real quorvax binary inside a private tmux server, for the end-to-end tests.

Every Session has its own socket and an empty configuration, turns the prefix key off (so
Ctrl+B reaches the program) and sets escape-time 0 (so a lone Esc is not held back by tmux);
it kills only its own server.

Screens are read with capture-pane -e and parsed into cells of (glyph, foreground, background,
bold, reverse), the colours in the console's own numbers (0 black, 1 blue, 4 red, 14 yellow),
so the tests can state what the program means to show rather than how tmux encodes it.
"""

import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import time

import sgr

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
# The e2e tests take these as t.*, beside the driver's own helpers.
from checks import (Failure, Scratch, expect, read_file, sole_argument,  # noqa: E402,F401
                    strace_usable, track_strings, track_table, write_file)
from checks import run_checks as run_each  # noqa: E402

_session_counter = 0
# The pane's title once the program has ended and tmux has read all it wrote.
ENDED_TITLE = "quorvax-e2e-ended"


def _project_version():
    """The version of project() in CMakeLists.txt, the one place where it is written."""
    top = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "CMakeLists.txt")
    with open(top) as f:
        match = re.search(r"project\(quorvax\s+VERSION\s+([0-9.]+)", f.read())
    return match.group(1)


VERSION = _project_version()
# The status line begins with the program's name and version.
BANNER_START = " Quorvax v" + VERSION

# The console numbers colours with bit 0 blue and bit 2 red; ANSI the other way round. The 16
# colours take the console's numbers, the other 240 of 256 and the default (None) stay as they are.
def _console_colour(colour):
    if colour is None or colour >= 16:
        return colour
    return (colour & 0b1010) | ((colour & 1) << 2) | ((colour & 4) >> 2)


class Cell:
    """One cell; line_drawing marks a letter of the terminal's line-drawing set."""
    __slots__ = ("glyph", "fg", "bg", "bold", "reverse", "line_drawing", "padded")

    def __init__(self, glyph, fg, bg, bold, reverse, line_drawing=False):
        self.glyph, self.fg, self.bg, self.bold, self.reverse = glyph, fg, bg, bold, reverse
        self.line_drawing = line_drawing
        self.padded = False  # not in the capture: after the line's last written cell

    def __repr__(self):
        return "%r fg=%s bg=%s%s%s%s" % (self.glyph, self.fg, self.bg,
                                          " bold" if self.bold else "",
                                          " reverse" if self.reverse else "",
                                          " line-drawing" if self.line_drawing else "")


_SGR = re.compile(r"\x1b\[([0-9;:]*)m")


def parse_capture(text, width):
    """capture-pane -p -e output as rows of Cells. Default colours show as None."""
    rows = []
    pen = sgr.DEFAULT_PEN
    line_drawing = False
    for line in text.split("\n"):
        row = []
        pos = 0
        while pos < len(line):
            match = _SGR.match(line, pos)
            if match:
                pen = sgr.pen_after([int(p) if p else 0 for p in re.split("[;:]", match.group(1))],
                                    pen)
                pos = match.end()
                continue
            if line[pos] in "\x0e\x0f":  # tmux marks line-drawing cells with SO and SI
                line_drawing = line[pos] == "\x0e"
                pos += 1
                continue
            if line[pos] == "\x1b":  # some other sequence: skip it
                end = pos + 1
                while end < len(line) and not line[end].isalpha():
                    end += 1
                pos = end + 1
                continue
            fg, bg, bold, reverse = pen
            row.append(Cell(line[pos], _console_colour(fg), _console_colour(bg), bold, reverse,
                            line_drawing))
            pos += 1
        while len(row) < width:
            # tmux leaves out the cells after a line's last write, even those an erase coloured
            padding = Cell(" ", None, None, False, False)
            padding.padded = True
            row.append(padding)
        rows.append(row)
    return rows


class Session:
    """One tmux server with one pane running the program.

    The program runs under a small sh wrapper that records the terminal modes before and
    after it and its exit status in files of a private directory, then stays so the pane keeps
    the normal screen the program left behind. (tmux's own pane_dead_status turned out to be
    unreliable: now and then the server never reaps the child.) Once the program has ended the
    wrapper also sets the pane's title, which tmux reads in order with everything the program
    wrote before it: when the title shows, the pane holds the program's last words.
    """

    def __init__(self, binary, args=(), width=80, height=25, term="tmux-256color", env=None,
                 cwd=None):
        global _session_counter
        _session_counter += 1
        self.width, self.height = width, height
        self.cwd = cwd or os.getcwd()
        self.state = tempfile.mkdtemp(prefix="quorvax-e2e-state-")
        # Named after the state directory, which no other session has: a name made of the
        # process number alone could meet a server a killed earlier run left behind.
        self.socket = "quorvax-e2e-%d-%s" % (_session_counter, os.path.basename(self.state))
        self.socket_path = None
        environment = {"LANG": "C.UTF-8", "LC_ALL": "", "TERM": term}
        environment.update(env or {})
        assignments = ["%s=%s" % (k, v) for k, v in environment.items() if v is not None]
        unset = ["-u" + k for k, v in environment.items() if v is None]
        wrapper = ('stty -g > "$0/tty-before"; "$@"; echo $? > "$0/status.new"; '
                   'stty -g > "$0/tty-after"; printf "\\033]2;%s\\033\\\\" ' +
                   ENDED_TITLE + '; mv "$0/status.new" "$0/status"; exec sleep 100000')
        command = " ".join(shlex.quote(part) for part in
                           ["sh", "-c", wrapper, self.state, "env"] + unset + assignments +
                           [binary] + list(args))
        try:
            self.tmux("start-server", ";", "set", "-g", "exit-empty", "off", ";",
                      "set", "-g", "escape-time", "0", ";",
                      "set", "-g", "prefix", "None", ";", "unbind", "C-b", ";",
                      "set", "-g", "default-terminal", "tmux-256color", ";",
                      "set", "-g", "history-limit", "0", ";",
                      "new-session", "-d", "-x", str(width), "-y", str(height), "-c", self.cwd,
                      command)
            self.socket_path = self.display("#{socket_path}")
        except Failure:
            self.kill()
            raise

    # -- plumbing -------------------------------------------------------------------------
    def tmux(self, *args, check=True):
        env = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8")
        env.pop("TMUX", None)
        result = subprocess.run(["tmux", "-L", self.socket, "-f", "/dev/null"] + list(args),
                                capture_output=True, text=True, env=env)
        if check and result.returncode != 0:
            raise Failure("tmux %s: %s" % (" ".join(args), result.stderr.strip()))
        return result.stdout

    def kill(self):
        self.tmux("kill-server", check=False)
        shutil.rmtree(self.state, ignore_errors=True)
        if self.socket_path:  # tmux leaves its socket file behind
            try:
                os.unlink(self.socket_path)
            except OSError:
                pass

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.kill()
        return False

    # -- input ----------------------------------------------------------------------------
    def keys(self, *names):
        """Keys by tmux name: Enter, Escape, F9, IC, DC, Home, End, BSpace, C-a, Up."""
        self.tmux("send-keys", "-t", "0", *names)

    def text(self, text):
        """Literal text, character by character."""
        self.tmux("send-keys", "-t", "0", "-l", text)

    def raw(self, data):
        """Raw bytes as the terminal would send them, in one write."""
        if isinstance(data, str):
            data = data.encode()
        self.tmux("send-keys", "-t", "0", "-H", *["%02x" % b for b in data])

    def resize(self, width, height):
        self.tmux("resize-window", "-t", "0", "-x", str(width), "-y", str(height))
        self.width, self.height = width, height

    # -- output ---------------------------------------------------------------------------
    def display(self, fmt):
        return self.tmux("display", "-p", "-t", "0", fmt).rstrip("\n")

    def lines(self):
        """The pane as plain text lines, padded to the width."""
        text = self.tmux("capture-pane", "-p", "-N", "-t", "0")
        rows = text.split("\n")[: self.height]
        rows += [""] * (self.height - len(rows))
        return [row.ljust(self.width) for row in rows]

    def cells(self):
        text = self.tmux("capture-pane", "-p", "-e", "-N", "-t", "0")
        return parse_capture(text, self.width)[: self.height]

    def cursor(self):
        """(column, row, visible), 1-based like the program's own coordinates."""
        x, y, flag = self.display("#{cursor_x} #{cursor_y} #{cursor_flag}").split()
        return int(x) + 1, int(y) + 1, flag == "1"

    def program_pid(self):
        """The program's process id (the child of the wrapper shell), or None once it ended."""
        return first_child(self.display("#{pane_pid}"))

    def ended(self):
        return os.path.exists(os.path.join(self.state, "status"))

    def exit_status(self, timeout=10.0):
        """Waits for the program to end and for the pane to show all it wrote, and returns its
        exit status (128 + N after signal N)."""
        deadline = time.time() + timeout
        while time.time() < deadline:
            if self.ended() and self.display("#{pane_title}") == ENDED_TITLE:
                with open(os.path.join(self.state, "status")) as f:
                    return int(f.read())
            time.sleep(0.02)
        raise Failure("the program did not end within %.1f s\n%s" % (timeout, self.dump()))

    def terminal_modes_restored(self):
        """True when the terminal modes after the program equal those before it."""
        with open(os.path.join(self.state, "tty-before")) as f:
            before = f.read()
        with open(os.path.join(self.state, "tty-after")) as f:
            after = f.read()
        return before == after

    def wait_for(self, predicate, what, timeout=10.0):
        """Polls until predicate() is true; fails with the screen when it never is."""
        deadline = time.time() + timeout
        while True:
            try:
                if predicate():
                    return
            except (IndexError, ValueError):
                pass
            if time.time() > deadline:
                raise Failure("timed out waiting for %s\n%s" % (what, self.dump()))
            time.sleep(0.02)

    def wait_text(self, row, column, text, timeout=10.0):
        """Waits until the text stands at the 1-based row and column."""
        self.wait_for(lambda: self.lines()[row - 1][column - 1:column - 1 + len(text)] == text,
                      "%r at row %d column %d" % (text, row, column), timeout)

    def wait_stable(self, quiet=0.3, timeout=10.0):
        """Waits until screen and cursor have not changed for `quiet` seconds."""
        deadline = time.time() + timeout
        last = None
        since = time.time()
        while time.time() < deadline:
            now = (self.tmux("capture-pane", "-p", "-e", "-N", "-t", "0"), self.cursor())
            if now != last:
                last, since = now, time.time()
            elif time.time() - since >= quiet:
                return
            time.sleep(0.03)
        raise Failure("the screen never settled\n" + self.dump())

    def dump(self):
        try:
            lines = self.lines()
            cursor = self.cursor()
        except Failure as error:
            return "(no screen: %s)" % error
        numbered = ["%2d|%s|" % (i + 1, line) for i, line in enumerate(lines)]
        return "\n".join(numbered) + "\ncursor %s" % (cursor,)


# -- processes --------------------------------------------------------------------------------

def first_child(pid):
    """The process id of the first child of the process, or None when it has none (or is gone)."""
    try:
        with open("/proc/%s/task/%s/children" % (pid, pid)) as f:
            children = f.read().split()
    except OSError:
        return None
    return int(children[0]) if children else None


def process_state(pid):
    """The state letter of /proc/PID/stat ("T" stopped, "Z" a zombie), or None once it is gone."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0]
    except OSError:
        return None


# -- the program's screen ---------------------------------------------------------------------

GRID_COLUMNS = ((11, 20), (32, 40), (73, 2))  # first screen column and width of each cell column


def cell_text(lines, column, row):
    """The text of grid cell (column 1-3, row 1-16) on the screen, shading included."""
    first, width = GRID_COLUMNS[column - 1]
    return lines[row + 6][first - 1:first - 1 + width]


def foreground(cell):
    """The cell's foreground, with bold on an 8-colour terminal read as the bright colour."""
    if cell.fg is not None and cell.fg < 8 and cell.bold:
        return cell.fg + 8
    return cell.fg


def highlighted_cell(session):
    """The grid cell drawn white on red, as (column, row), or None."""
    cells = session.cells()
    for row in range(1, 17):
        for column, (first, _) in enumerate(GRID_COLUMNS, start=1):
            cell = cells[row + 6][first - 1]
            if cell.bg == 4 and foreground(cell) == 15:
                return column, row
    return None


def wait_highlight(session, column, row, timeout=10.0):
    session.wait_for(lambda: highlighted_cell(session) == (column, row),
                     "the highlight on cell %d,%d" % (column, row), timeout)


def wait_cursor(session, column, row, visible=True, timeout=10.0):
    session.wait_for(lambda: session.cursor() == (column, row, visible),
                     "the cursor at %d,%d%s" % (column, row, "" if visible else " hidden"),
                     timeout)


def wait_cell(session, column, row, text, timeout=10.0):
    """Waits until grid cell (column, row) shows text followed by shading."""
    width = GRID_COLUMNS[column - 1][1]
    expected = text + "\u2591" * (width - len(text))
    session.wait_for(lambda: cell_text(session.lines(), column, row) == expected,
                     "cell %d,%d showing %r" % (column, row, expected), timeout)


def keep_edit_of_first_cell(session, typed, shown):
    """Opens the cell editor on the first cell, types after the text it holds and keeps the edit
    with F10; returns once the cell shows `shown` and the cursor is hidden again."""
    session.keys("Enter")
    wait_cursor(session, GRID_COLUMNS[0][0] + len(shown) - len(typed), 8)
    session.text(typed)
    session.keys("F10")
    wait_cell(session, 1, 1, shown)
    session.wait_for(lambda: not session.cursor()[2], "the cursor hidden after the edit")


def pane_without_clock(s):
    """The pane's rows with their colours, leaving out rows 2 and 3, where the date and the clock
    change when the minute turns."""
    rows = s.tmux("capture-pane", "-p", "-e", "-N", "-t", "0").split("\n")
    return [row for number, row in enumerate(rows, 1) if number not in (2, 3)]


# The 976 bytes of a table as the program creates it: 16 empty entries, MH 1.
NEW_TABLE = track_table()


def make_track_file(cwd, name, data=NEW_TABLE):
    """A track file that is there before the program starts, so that its first screen is the
    grid's and not that of a file just created."""
    write_file(os.path.join(cwd, name), data)


def wait_grid(session, timeout=10.0):
    """Waits for the grid editor of a freshly opened file: the frame and a highlighted cell."""
    session.wait_text(6, 7, "Num", timeout)
    session.wait_for(lambda: highlighted_cell(session) is not None, "the highlighted cell", timeout)


def rescue_name(name):
    """The rescue of BASE.EXT: BASE~.EXT, outside the family."""
    base, dot, extension = name.partition(".")
    return base + "~" + dot + extension


def rescue_note(name):
    """The note of a rescue of the file's unsaved edits, without its line break."""
    return "quorvax: unsaved edits of %s written to %s" % (name, rescue_name(name))


def read_only_reason():
    """What a save into a file made read-only says about it: root passes open() and meets the
    missing write bits; any other user's open() is refused."""
    return "read-only file" if os.geteuid() == 0 else "permission denied"


def require_program(program, package):
    """Ends the test with a message naming the Debian package when a program it runs is
    missing, rather than with a traceback from deep inside it."""
    if shutil.which(program) is None:
        sys.exit("%s needs %s: install the Debian package %s (sudo apt-get install %s; "
                 "scripts/prerequisites.sh test installs all that the tests need)" %
                 (os.path.basename(sys.argv[0]), program, package, package))


def run_checks(checks):
    """Runs each check(binary) in turn, reports each, and exits 1 when any failed."""
    binary = sole_argument("QUORVAX_BINARY")
    require_program("tmux", "tmux")
    run_each(checks, binary)
