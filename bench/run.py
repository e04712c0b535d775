#!/usr/bin/env python3
"""Quorvax benchmark: the bytes of the first screen and of each grid move against their lower
bound on each terminal entry and beside the peer sc, a paste of 1 MB, start-up, key times, the
family search, peak memory and the screen over a slow line beside the peers (bench/slow_link.py),
each measured in the same run beside its floor or reference. Prints Markdown tables.

    python3 bench/run.py BUILD_DIR [--runs N] [--key-runs N] [--no-build] [--quick]
                         [--baseline BINARY] [--slow-line-only]

--baseline runs another build of Quorvax beside this one, in the key times (each key to both in
turn) and on the slow line.

BUILD_DIR is a configured CMake build of this repository, best in Release mode. The script
builds the targets it needs there (quorvax and bench_tools: bench_count_links with
bench_getdents_floor, bench_terminfo_screen, bench_trivial_screen), then drives the real binary
in a pseudo-terminal of 80 x 25 and reads every byte it writes through pyte
(tests/e2e/emulator.py), a VT emulator nobody here wrote. Nothing here passes or fails on a
figure: the exit status is 0 when every measurement could be made, 1 when one could not (the
report says which) and 2 when the targets could not be built.

Needs Debian's python3-pyte, which only /usr/bin/python3 sees; the script runs itself again
under that Python when the one it was started with lacks pyte.
"""

import argparse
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

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests", "e2e"))
sys.path.insert(0, HERE)
import emulator  # noqa: E402  (re-runs this script under /usr/bin/python3 for pyte)
import bound  # noqa: E402
import slow_link  # noqa: E402

ROWS, COLUMNS = bound.ROWS, bound.COLUMNS

# The terminals of the per-entry table: TERM and whether the locale is UTF-8.
ENTRIES = [("xterm-256color", True), ("xterm", True), ("screen", True),
           ("screen-256color", True), ("tmux-256color", True), ("linux", True),
           ("rxvt-unicode-256color", True), ("vt100", True), ("mlterm", True),
           ("st-256color", True), ("xterm-kitty", True), ("alacritty", True),
           ("xterm-256color", False), ("rxvt-unicode-256color", False), ("mlterm", False),
           ("vt100", False)]
TERM = "xterm-256color"  # the terminal of the per-key and time measurements
# How long Quorvax waits for the terminal's answer before it sends the screen anyway
# (doc/terminal.md).
QUORVAX_ANSWER_WAIT_MS = 500

PASTE_BYTES = 1 << 20

# Screen areas that change with the wall clock: today's date (row 2, columns 37-48) and the
# clock (row 3, columns 39-46), 0-based here. They are left out when screens are compared, and
# a key whose update touches them is measured again.
CLOCK_AREAS = [(1, 36, 48), (2, 38, 46)]


def in_clock_area(row, column):
    return any(row == r and start <= column < end for r, start, end in CLOCK_AREAS)


def snapshot(terminal):
    """The terminal's state as the bound reads it: looks, cursor, pen and cursor visibility."""
    cells = [[emulator.look(terminal.buffer[r][c]) for c in range(COLUMNS)] for r in range(ROWS)]
    x, y = terminal.cursor.x, terminal.cursor.y
    attrs = terminal.cursor.attrs
    charset = terminal.g1_charset if terminal.charset else terminal.g0_charset
    pen = (emulator.colour_number(attrs.fg), emulator.colour_number(attrs.bg), bool(attrs.bold),
           bool(attrs.reverse), charset is terminal.line_drawing)
    return {"cells": cells, "cursor": (y, min(x, COLUMNS - 1), x >= COLUMNS), "pen": pen,
            "visible": not terminal.cursor.hidden, "cursor_at": (y, min(x, COLUMNS - 1))}


def screen_differs(a, b, skip_clock=True):
    """Cells (row, column) whose look differs between two screens (lists of rows of looks)."""
    return [(r, c) for r in range(min(len(a), len(b))) for c in range(min(len(a[r]), len(b[r])))
            if not (skip_clock and in_clock_area(r, c)) and a[r][c] != b[r][c]]


def same_screen(a, b):
    return len(a) == len(b) and not screen_differs(a, b)


# ---------------------------------------------------------------------------------------------
# Programs in a pseudo-terminal

# What the terminal the bench itself runs in puts into the environment, which would change what
# the program sends (repeats inside tmux, cursor shapes, erases in kitty).
EMULATOR_MARKS = ("TMUX", "STY", "KITTY_WINDOW_ID", "ALACRITTY_WINDOW_ID", "ALACRITTY_LOG",
                  "MLTERM", "XTERM_VERSION", "COLORTERM", "TERM_PROGRAM", "VTE_VERSION",
                  "KONSOLE_VERSION", "WT_SESSION", "QUORVAX_NO_REPEAT")


def child_environment(term, utf8):
    env = {k: v for k, v in os.environ.items()
           if k not in ("ESCDELAY", "NO_COLOR", "COLUMNS", "LINES", "TERMINFO") + EMULATOR_MARKS
           and not k.startswith("LC_")}
    locale = "C.UTF-8" if utf8 else "C"
    env.update({"TERM": term, "LANG": locale, "LC_ALL": locale})
    return env


def set_size(fd, rows, columns):
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))


BAUD = {getattr(termios, "B%d" % n): n for n in (9600, 19200, 38400, 57600, 115200)
        if hasattr(termios, "B%d" % n)}


class Session:
    """One program in a pseudo-terminal of 80 x 25, with every byte it writes timed.

    The program is started with posix_spawn (a vfork and an exec in the C library), so that the
    time from its start to its first screen does not include copying and tearing down this
    Python process, as a fork and exec from here would. It is a session leader, and the
    terminal it opens as standard input becomes its controlling terminal, as under a shell."""

    def __init__(self, argv, cwd, wrapper=None, term=TERM, utf8=True, acsc=None):
        argv = (wrapper or []) + argv
        self.wrapped = bool(wrapper)
        env = child_environment(term, utf8)
        master, slave = pty.openpty()
        set_size(slave, ROWS, COLUMNS)
        slave_name = os.ttyname(slave)
        actions = [(os.POSIX_SPAWN_CLOSE, master), (os.POSIX_SPAWN_CLOSE, slave),
                   (os.POSIX_SPAWN_OPEN, 0, slave_name, os.O_RDWR, 0),
                   (os.POSIX_SPAWN_DUP2, 0, 1), (os.POSIX_SPAWN_DUP2, 0, 2)]
        here = os.getcwd()
        os.chdir(cwd)  # posix_spawn has no chdir of its own here
        try:
            self.started = time.perf_counter_ns()  # CLOCK_MONOTONIC
            pid = os.posix_spawn(argv[0], argv, env, file_actions=actions, setsid=True)
        finally:
            os.chdir(here)
        os.close(slave)
        self.pid, self.fd = pid, master
        self.terminal, self.stream = emulator.attach(COLUMNS, ROWS, utf8, acsc)
        self.exit_status = None
        self.rusage = None

    def baud(self):
        return BAUD.get(termios.tcgetattr(self.fd)[5], 38400)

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

    def feed(self, chunks):
        for _, data in chunks:
            self.stream.feed(data)

    def send(self, data):
        sent = time.perf_counter_ns()
        os.write(self.fd, data)
        return sent

    def resize(self, rows, columns):
        set_size(self.fd, rows, columns)  # the kernel sends SIGWINCH to the program

    def program_pid(self):
        """The program's process id, under the /usr/bin/time wrapper when there is one."""
        for _ in range(50 if self.wrapped else 0):
            children = find_children(self.pid)
            if children:
                return children[0]
            time.sleep(0.01)
        return self.pid

    def vm_hwm_kib(self, pid=None):
        try:
            with open("/proc/%d/status" % (pid or self.pid)) as status:
                for line in status:
                    if line.startswith("VmHWM:"):
                        return int(line.split()[1])
        except OSError:
            return None
        return None

    def writes(self, pid=None):
        """The write calls the process has made (syscw of /proc/PID/io)."""
        try:
            with open("/proc/%d/io" % (pid or self.pid)) as io:
                for line in io:
                    if line.startswith("syscw:"):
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


def settle(session, timeout=5.0):
    chunks = session.capture(first_timeout=timeout, silence=0.4)
    session.feed(chunks)
    return chunks


def find_children(pid):
    try:
        with open("/proc/%d/task/%d/children" % (pid, pid)) as f:
            return [int(x) for x in f.read().split()]
    except OSError:
        return []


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


def measure_key(session, entry, utf8, result, key, label="", header_changes=False,
                first_timeout=0.3):
    """Sends one key, waits for its whole update and records its bytes, the bound for the
    change it made, the cells it touched and the time to its last byte. False when the clock
    was redrawn during the update: the key has acted, but the sample is not kept. With
    header_changes the key itself redraws the date and clock (a new pass). first_timeout: how
    long the update may take to begin."""
    before = snapshot(session.terminal)
    session.terminal.reset_counters()
    sent = session.send(key)
    chunks = session.capture(first_timeout=first_timeout, silence=0.05)
    session.feed(chunks)
    after = snapshot(session.terminal)
    changed = screen_differs(before["cells"], after["cells"], skip_clock=False)
    if not header_changes and any(in_clock_area(r, c) for r, c in changed):
        result.retries += 1
        return False
    data = b"".join(d for _, d in chunks)
    result.bytes.append(len(data))
    result.labels.append(label)
    result.minimum.append(bound.update_bound(entry, before, after, utf8))
    result.touched.append(len(session.terminal.touched))
    result.clears.append(session.terminal.full_clears)
    if chunks:
        result.times.append((chunks[-1][0] - sent) / 1e6)
    if not result.example:
        result.example = data
    return True


def repeat_key(session, entry, utf8, result, key, count, label=None):
    """Sends the key until `count` updates are measured; returns how many times it was sent.
    label(i) names the i-th sending (for example the cell the highlight leaves)."""
    sent = 0
    while len(result.bytes) < count and sent < 2 * count + 3:
        measure_key(session, entry, utf8, result, key, label(sent) if label else "")
        sent += 1
    return sent


def keys_of(entry):
    keys = {"right": entry.key("kcuf1", b"\x1bOC"), "down": entry.key("kcud1", b"\x1bOB"),
            "f9": entry.key("kf9", b"\x1b[20~"), "f10": entry.key("kf10", b"\x1b[21~")}
    keys.update({"enter": b"\r", "esc": b"\x1b"})
    return keys


def paste(session, program_pid, count):
    """Types `count` characters at once, as fast as the terminal takes them, and waits for the
    screen to settle: the seconds from the first byte to the last byte of output, and the
    write calls the program made meanwhile."""
    writes_before = session.writes(program_pid)
    data = b"x" * count
    sent = 0
    started = time.perf_counter()
    last_output = started
    while sent < count:
        readable, writable, _ = select.select([session.fd], [session.fd], [], 1.0)
        if writable:
            sent += os.write(session.fd, data[sent:sent + 65536])
        if readable:
            session.stream.feed(os.read(session.fd, 65536))
            last_output = time.perf_counter()
    while select.select([session.fd], [], [], 0.3)[0]:
        session.stream.feed(os.read(session.fd, 65536))
        last_output = time.perf_counter()
    writes = session.writes(program_pid)
    return last_output - started, (writes - writes_before) if writes is not None else None


def run_entry(binary, workdir, term, utf8, runs):
    """The first screen, grid moves and a paste on one terminal entry."""
    entry = bound.Entry(term, 38400)
    session = Session([binary, "BENCH.!01"], workdir, term=term, utf8=utf8,
                      acsc=entry.raw.get("acsc"))
    if session.baud() != 38400:
        entry = bound.Entry(term, session.baud())
    keys = keys_of(entry)
    first = settle(session)
    first_screen = snapshot(session.terminal)
    right, down = KeyResult("Right"), KeyResult("Down")
    repeat_key(session, entry, utf8, right, keys["right"], runs)
    repeat_key(session, entry, utf8, down, keys["down"], runs)
    measure_key(session, entry, utf8, KeyResult("ignored"), keys["enter"])
    program_pid = session.program_pid()
    paste_seconds, paste_writes = paste(session, program_pid, PASTE_BYTES)
    session.send(keys["f9"])
    settle(session, timeout=1.0)
    session.send(keys["esc"])
    status = session.wait()
    return {"term": term, "utf8": utf8, "first_bytes": sum(len(d) for _, d in first),
            "first_bound": bound.repaint_bound(entry, first_screen, utf8), "right": right,
            "down": down, "paste_seconds": paste_seconds, "paste_writes": paste_writes,
            "status": status}


def spread(values):
    if not values:
        return None
    ordered = sorted(values)

    def at(q):
        return ordered[min(len(ordered) - 1, int(q * (len(ordered) - 1) + 0.5))]
    return {"median": statistics.median(ordered), "p10": at(0.1), "p90": at(0.9),
            "min": ordered[0], "max": ordered[-1], "n": len(ordered)}


class Program:
    """A program of the start-up and memory comparison: its command line, the key that ends it
    and the first screen it settles on (taken once, before the timed runs); then what the runs
    measured."""

    def __init__(self, name, argv, quit_key):
        self.name, self.argv, self.quit_key = name, argv, quit_key
        self.screen, self.screen_bytes = None, 0
        self.times, self.failures = [], 0
        self.round_times = {}  # round number: time, for the ratios round by round
        self.first_writes, self.first_bytes = [], []  # write calls and bytes of the first screen
        self.peak_kib, self.parts = None, {}  # VmHWM of the short run, its resident mappings


def take_reference_screen(program, cwd):
    session = Session(program.argv, cwd)
    chunks = settle(session)
    program.screen = snapshot(session.terminal)["cells"]
    program.screen_bytes = sum(len(d) for _, d in chunks)
    session.send(program.quit_key)
    session.wait()


def time_startup(program, cwd, counted_round=None):
    """One start: from posix_spawn to the arrival of the byte that completes the program's first
    screen, with the write calls the program made and the bytes it sent for that screen."""
    session = Session(program.argv, cwd)
    chunks = session.capture(first_timeout=5.0, silence=0.3, until_bytes=program.screen_bytes)
    complete = None
    for arrival, data in chunks:
        session.stream.feed(data)
        if same_screen(snapshot(session.terminal)["cells"], program.screen):
            complete = arrival
            break
    writes = session.writes()
    session.send(program.quit_key)
    session.wait()
    if counted_round is None:
        return
    if complete is None:
        program.failures += 1
        return
    program.times.append((complete - session.started) / 1e6)
    program.round_times[counted_round] = program.times[-1]
    program.first_bytes.append(sum(len(d) for _, d in chunks))
    if writes is not None:
        program.first_writes.append(writes)


def measure_startups(programs, cwd, runs):
    """Each round starts every program once, in an order that turns by one from round to round,
    so that all of them see the same state of the machine and none always follows the same
    one. The first round warms the caches and is not counted."""
    for program in programs:
        take_reference_screen(program, cwd)
    for i in range(runs + 1):
        turn = i % len(programs)
        for program in programs[turn:] + programs[:turn]:
            time_startup(program, cwd, counted_round=i if i > 0 else None)


def paired_ratio(a, b):
    """The median over the rounds of a's start-up time over b's in the same round."""
    ratios = [a.round_times[i] / b.round_times[i] for i in a.round_times
              if i in b.round_times and b.round_times[i]]
    return statistics.median(ratios) if ratios else None


def resident_parts(pid, binary):
    """The resident memory of a process (kB) by what is mapped: each library, the program's own
    file, the locale's files, the heap, the stack and the other anonymous memory."""
    parts = {}
    name = None
    try:
        with open("/proc/%d/smaps" % pid) as smaps:
            for line in smaps:
                fields = line.split()
                if not fields:
                    continue
                if not fields[0].endswith(":"):
                    path = fields[5] if len(fields) > 5 else ""
                    name = resident_part_name(path, binary)
                elif fields[0] == "Rss:" and name is not None:
                    parts[name] = parts.get(name, 0) + int(fields[1])
    except OSError:
        return {}
    return {k: v for k, v in parts.items() if v}


def resident_part_name(path, binary):
    base = os.path.basename(path)
    if not path:
        return "other anonymous"
    if path in ("[heap]", "[stack]"):
        return path.strip("[]")
    if path in ("[vdso]", "[vvar]", "[vsyscall]"):
        return "vdso"
    if os.path.realpath(path) == os.path.realpath(binary):
        return "the program"
    if path.startswith("/usr/lib/locale/") or "/gconv/" in path:
        return "locale"
    if base.startswith("ld-linux"):
        return "ld.so"
    return base.split(".so")[0]


def short_run(program, cwd, keys, binary):
    """Starts the program, waits for its first screen, sends the keys one by one, each after
    the update of the one before, then reads its peak resident memory and its mappings."""
    session = Session(program.argv, cwd)
    settle(session)
    for key in keys:
        session.send(key)
        session.feed(session.capture(first_timeout=1.0, silence=0.05))
    peak = session.vm_hwm_kib()
    parts = resident_parts(session.pid, binary)
    session.send(program.quit_key)
    session.wait()
    if peak is not None and (program.peak_kib is None or peak > program.peak_kib):
        program.peak_kib, program.parts = peak, parts


def measure_short_runs(programs, cwd, runs):
    """Peak resident memory (VmHWM) of a short run of each program, the largest of `runs`.
    Each program gets three grid moves right and three down; the editor also a link switch."""
    entry = bound.Entry(TERM, 38400)
    keys = keys_of(entry)
    moves = [keys["right"]] * 3 + [keys["down"]] * 3
    for _ in range(runs):
        for program in programs:
            extra = [b"L", b"\x7f", b"2", keys["enter"]] if program.name == "quorvax" else []
            short_run(program, cwd, moves + extra, program.argv[0])


def run_editor_session(binary, workdir, runs):
    """The bytes-per-key session: every key after the first screen has settled. The session runs
    under /usr/bin/time when it is there, for the peak resident memory of the whole session."""
    results = {}
    wrapper = None
    rss_file = os.path.join(workdir, "rss.txt")
    if os.access("/usr/bin/time", os.X_OK):
        wrapper = ["/usr/bin/time", "-f", "%M", "-o", rss_file]
    session = Session([binary, "BENCH.!01"], workdir, wrapper=wrapper)
    entry = bound.Entry(TERM, session.baud())
    keys = keys_of(entry)
    first = settle(session)
    first_screen = snapshot(session.terminal)
    program_pid = session.program_pid()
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
    rights = repeat_key(session, entry, True, result("Right (grid move)"), keys["right"], runs,
                        lambda i: "%s to %s, row 1" % (fields[i % 3], fields[(i + 1) % 3]))
    column = rights % 3
    downs = repeat_key(session, entry, True, result("Down (grid move)"), keys["down"], runs,
                       lambda i: "%s, row %d to %d" % (fields[column], i % 16 + 1,
                                                       (i + 1) % 16 + 1))
    # Back to the first cell, a Track String with text, for the cell editor.
    ignored = KeyResult("ignored")
    for _ in range((3 - rights % 3) % 3):
        measure_key(session, entry, True, ignored, keys["right"])
    for _ in range((16 - downs % 16) % 16):
        measure_key(session, entry, True, ignored, keys["down"])
    measure_key(session, entry, True, result("Enter (open the cell editor)"), keys["enter"])
    repeat_key(session, entry, True, result("typed character in the cell editor"), b"x", min(runs, 15))
    measure_key(session, entry, True, result("F9 (drop the cell edit)"), keys["f9"])
    repeat_key(session, entry, True, result("S (save)"), b"S", min(runs, 10))
    note_memory()
    switch_l, switch_digit, switch_enter = result("L (link prompt)"), \
        result("digit at the link prompt"), result("Enter at the link prompt (link switch)")
    switch_erase = result("Backspace at the link prompt")
    for i in range(min(runs, 10)):
        # The prompt shows the current number with the cursor after it: erase it, type the other.
        measure_key(session, entry, True, switch_l, b"L")
        measure_key(session, entry, True, switch_erase, b"\x7f")
        measure_key(session, entry, True, switch_digit, b"2" if i % 2 == 0 else b"1")
        measure_key(session, entry, True, switch_enter, keys["enter"], "to link %d" % (2 - i % 2))
    note_memory()
    # A new pass and a resize: the two cases where a full repaint is expected.
    measure_key(session, entry, True, result("F9 (new pass: frame and name prompt)"), keys["f9"],
                header_changes=True)
    for ch in b"BENCH":
        measure_key(session, entry, True, ignored, bytes([ch]))
    measure_key(session, entry, True, result("Enter at the name prompt (open the family)"), keys["enter"],
                header_changes=True)
    resize = result("resize 100 x 30 and back to 80 x 25")
    session.terminal.reset_counters()
    session.resize(30, 100)
    session.terminal.resize(30, 100)
    session.feed(session.capture(first_timeout=1.0, silence=0.2))
    session.terminal.reset_counters()
    session.resize(ROWS, COLUMNS)
    sent = time.perf_counter_ns()
    chunks = session.capture(first_timeout=1.0, silence=0.2)
    session.terminal.resize(ROWS, COLUMNS)
    session.feed(chunks)
    after = snapshot(session.terminal)
    resize.bytes.append(sum(len(d) for _, d in chunks))
    resize.labels.append("")
    # After a resize the terminal's contents are not known: the whole screen must be sent.
    resize.minimum.append(bound.repaint_bound(entry, after, True))
    resize.full_minimum = True
    resize.touched.append(len(session.terminal.touched))
    resize.clears.append(session.terminal.full_clears)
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
            "first_bound": bound.repaint_bound(entry, first_screen, True), "status": status, "hwm_kib": max(hwm) if hwm else None,
            "maxrss_kib": rss}


def measure_grid_move_times(programs, cwd, runs):
    """The time from Right and from Down to the end of their update in each program. The
    programs run side by side, and each key goes to each of them in turn, so that they share
    the state of the machine: {program name: {"Right": KeyResult, "Down": KeyResult}}."""
    entry = bound.Entry(TERM, 38400)
    keys = keys_of(entry)
    sessions = [(program, Session(program.argv, cwd)) for program in programs]
    for _, session in sessions:
        settle(session)
    results = {p.name: {"Right": KeyResult("Right"), "Down": KeyResult("Down")} for p in programs}
    for name, key in (("Right", keys["right"]), ("Down", keys["down"])):
        for _ in range(runs):
            for program, session in sessions:
                measure_key(session, entry, True, results[program.name][name], key)
    for program, session in sessions:
        session.send(program.quit_key)
        session.wait()
    return results


# The peer: sc, a spreadsheet that also moves a cell highlight over a grid with the arrow keys.
PEER = "sc"
PEER_MOVES = 20  # Downs and Rights each: sc's view scrolls after 20 rows


def measure_moves(argv, cwd, moves):
    """The bytes of each grid move of a program on TERM from its first screen: `moves` Downs,
    then `moves` Rights, each read to the end of its update."""
    entry = bound.Entry(TERM, 38400)
    keys = keys_of(entry)
    session = Session(argv, cwd)
    settle(session)
    results = {name: [] for name in ("Right", "Down")}
    for name, key in (("Down", keys["down"]), ("Right", keys["right"])):
        for _ in range(moves):
            session.send(key)
            chunks = session.capture(first_timeout=1.0, silence=0.1)
            results[name].append(sum(len(d) for _, d in chunks))
    os.kill(session.pid, signal.SIGKILL)  # both may ask before they quit
    session.wait()
    return results


def measure_peer(binary, cwd, moves):
    """Grid moves over an empty grid in both programs: sc on a fresh sheet, Quorvax on a new
    track file. {program: {"Right": [bytes], "Down": [bytes]}}; sc is left out when it is not
    installed."""
    measured = {"Quorvax": measure_moves([binary, "EMPTY.!01"], cwd, moves)}
    path = shutil.which(PEER)
    if path is not None:
        measured[PEER] = measure_moves([path], cwd, moves)
    return measured


def peer_report(results, peer):
    """The rows comparing the bytes of a grid move with sc's, and whether Quorvax sends fewer
    on the same empty grid."""
    rows = ["Bytes per grid move beside the peer, %s, on TERM=%s, 80 x 25: from the first "
            "screen, %d Downs and then %d Rights over an empty grid (a fresh sheet; a new "
            "track file), each read to the end of its update; and Quorvax's moves of the table "
            "above, over the bench's tables, whose cells hold text in 12 rows of 16." % (
                PEER, TERM, PEER_MOVES, PEER_MOVES), "",
            "| program, grid | Right: mean (median) | Down: mean (median) | every move: mean |",
            "|---|---|---|---|"]

    def row(name, right, down):
        return "| %s | %.1f (%d) | %.1f (%d) | %.1f |" % (
            name, statistics.mean(right), statistics.median(right), statistics.mean(down),
            statistics.median(down), statistics.mean(right + down))
    for name in ("Quorvax", PEER):
        if name in peer:
            rows.append(row(name + ", empty grid", peer[name]["Right"], peer[name]["Down"]))
        else:
            rows.append("| %s | not installed | | |" % name)
    rows.append(row("Quorvax, the bench's tables", results["Right (grid move)"].bytes,
                    results["Down (grid move)"].bytes))
    if PEER not in peer:
        return rows, False
    ours = peer["Quorvax"]["Right"] + peer["Quorvax"]["Down"]
    theirs = peer[PEER]["Right"] + peer[PEER]["Down"]
    return rows, statistics.mean(ours) < statistics.mean(theirs)


COUNT_LINKS_SIZES = (100000, 1000000)
# The find through a family of 99 links in a directory that holds only them.
FIND_FAMILY_LINKS = 99


def parse_results(text):
    """The RESULT lines of bench_count_links: {name: {key: number or text}}."""
    results = {}
    for line in text.splitlines():
        if line.startswith("RESULT "):
            _, name, *pairs = line.split()
            values = {}
            for key, value in (p.split("=", 1) for p in pairs):
                try:
                    values[key] = float(value)
                except ValueError:
                    values[key] = value
            results[name] = values
    return results


def run_count_links(build, runs, parent):
    """The family search at each size beside its getdents64 floor: {entries: results}. The
    largest size takes a third of the runs, as each of its rounds takes a second. Its
    directory is kept, in `parent`, for the link switch there; its path is in the results."""
    tool = os.path.join(build, "bench", "bench_count_links")
    by_size = {}
    for entries in COUNT_LINKS_SIZES:
        largest = entries == COUNT_LINKS_SIZES[-1]
        n = runs if entries == COUNT_LINKS_SIZES[0] else max(5, runs // 3)
        command = [tool, "--entries", str(entries), "--runs", str(n)]
        if largest:
            command += ["--keep", "--dir", parent]
        process = subprocess.run(command, capture_output=True, text=True)
        results = {"runs": n}
        results.update(parse_results(process.stdout))
        results["returncode"] = process.returncode
        results["stderr"] = process.stderr
        by_size[entries] = results
    return by_size


def run_find_family(build, runs):
    """The find through a family of 99 links, no other entry in the directory: the results of
    bench_count_links there."""
    tool = os.path.join(build, "bench", "bench_count_links")
    links = str(FIND_FAMILY_LINKS)
    process = subprocess.run([tool, "--entries", links, "--links", links, "--runs", str(runs)],
                             capture_output=True, text=True)
    results = {"runs": runs}
    results.update(parse_results(process.stdout))
    results["returncode"] = process.returncode
    results["stderr"] = process.stderr
    return results


def find_row(label, r, against):
    """A row of the find (no match, every other link read) beside the family search in the same
    directory, and whether it met its target: within 1.2 x of the search, or under 50 ms for the
    family alone (against None)."""
    fm, check = r.get("find_ms"), r.get("find_result")
    if not (fm and check):
        return "| %s | failed: %s | | | | |" % (label, r.get("stderr", "").strip()), False
    right = (check["not_found"] == 1 and check["opens"] == 1 and check["stat"] == 0 and
             check["file_opens"] == check["links"] - 1)
    if against is None:
        ok = right and fm["median"] < 50
        return "| %s | %s | — | — | < 50 ms | %s |" % (label, ms(fm), yes(ok)), ok
    ok = right and fm["median"] <= 1.2 * against["median"]
    return "| %s | %s | %s (the family search there) | %.2f | ≤ 1.2 × | %s |" % (
        label, ms(fm), ms(against), fm["median"] / against["median"], yes(ok)), ok


def write_links(directory, base):
    """Two links of the family `base` with the bench's tables, over whatever files they were."""
    with tempfile.TemporaryDirectory(prefix="quorvax-tables-") as tables:
        write_family(tables)
        for link in (1, 2):
            shutil.copyfile(os.path.join(tables, "BENCH.!%02d" % link),
                            os.path.join(directory, "%s.!%02d" % (base, link)))


def floor_search_ms(build, directory, base):
    """One run of the getdents64 floor over the directory: its time inside its process."""
    tool = os.path.join(build, "bench", "bench_getdents_floor")
    process = subprocess.run([tool, base, "--dir", directory, "--runs", "1"],
                             capture_output=True, text=True)
    result = parse_results(process.stdout).get("getdents_floor", {})
    return result.get("ms") if process.returncode == 0 else None


def run_large_directory_switch(binary, build, directory, switches):
    """Link switches (L, Backspace, the number, Enter) in the directory of a million entries,
    links 1 and 2 of TRACKS in turn, each followed by one run of the getdents64 floor over the
    same directory: the key results and the floor's times."""
    write_links(directory, "TRACKS")
    session = Session([binary, "TRACKS.!01"], directory)
    entry = bound.Entry(TERM, session.baud())
    keys = keys_of(entry)
    settle(session, timeout=10.0)
    results = {name: KeyResult(name) for name in ("L", "Backspace", "digit", "Enter")}
    floor_times = []
    for i in range(switches):
        measure_key(session, entry, True, results["L"], b"L")
        measure_key(session, entry, True, results["Backspace"], b"\x7f")
        measure_key(session, entry, True, results["digit"], b"2" if i % 2 == 0 else b"1")
        measure_key(session, entry, True, results["Enter"], keys["enter"], first_timeout=10.0)
        floor = floor_search_ms(build, directory, "TRACKS")
        if floor is not None:
            floor_times.append(floor)
    session.send(keys["esc"])
    status = session.wait()
    return {"results": results, "floor_ms": floor_times, "status": status}


def count_links_report(count, find_family):
    """The family search's rows of the times table, the notes below it, and whether it met its
    targets: at most 1.1 x the floor at every size, and the cost per entry at the largest size
    within 1.2 x of that at the smallest; and the find's, within 1.2 x of the family search at
    every size and under 50 ms for a family of 99 links alone."""
    rows, notes, ok, per_entry = [], [], True, {}
    row, find_ok = find_row("the find through a family of %d links alone, no match (%d runs)" % (
        FIND_FAMILY_LINKS, find_family["runs"]), find_family, None)
    rows.append(row)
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
        row, size_find_ok = find_row(
            "the find through the family among %s entries, no match (every other link read)" %
            format(entries, ","), r, cl)
        rows.append(row)
        find_ok = find_ok and size_find_ok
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
    return rows, notes, ok, find_ok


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


def entry_rows(entries):
    """The per-entry table and whether every row meets its targets."""
    out = ["| TERM | first screen: bytes | full repaint bound | × bound | Right: bytes, median "
           "(max) | bound, median | × bound, worst | Down: bytes, median (max) | bound, median | "
           "× bound, worst | paste of 1 MB: seconds | write calls | met |",
           "|---|---|---|---|---|---|---|---|---|---|---|---|---|"]
    all_ok = True
    for e in entries:
        target = 1.05
        first_ratio = e["first_bytes"] / e["first_bound"] if e["first_bound"] else 0
        cells = []
        ok = first_ratio <= 1.05 and e["paste_seconds"] < 1.0
        for r in (e["right"], e["down"]):
            worst = max(r.ratios()) if r.ratios() else float("inf")
            ok = ok and worst <= target
            cells.append("%d (%d) | %d | %.2f" % (statistics.median(r.bytes), max(r.bytes),
                                                   statistics.median(r.minimum), worst))
        all_ok = all_ok and ok
        out.append("| %s%s | %d | %d | %.2f | %s | %s | %.2f | %s | %s |" % (
            e["term"], "" if e["utf8"] else ", LANG=C", e["first_bytes"], e["first_bound"],
            first_ratio, cells[0], cells[1], e["paste_seconds"],
            "—" if e["paste_writes"] is None else "%d" % e["paste_writes"], yes(ok)))
    return out, all_ok


def slow_line_peers(binary, baseline, floor_binary, trivial_binary, workdir):
    """The programs of the slow line, Quorvax first: its baseline build when there is one, sc
    when it is installed, the terminfo floor and the trivial ncurses program."""
    down = keys_of(bound.Entry(TERM, 38400))["down"]

    def start(argv):
        return lambda: Session(argv, workdir)
    peers = [slow_link.Peer("Quorvax", start([binary, "BENCH.!01"]), down, 16, in_clock_area)]
    if baseline:
        peers.append(slow_link.Peer("Quorvax, baseline", start([baseline, "BENCH.!01"]), down,
                                    16, in_clock_area))
    if shutil.which(PEER):
        peers.append(slow_link.Peer(PEER, start([shutil.which(PEER)]), down, None))
    peers.append(slow_link.Peer("terminfo floor", start([floor_binary]), down, 16))
    peers.append(slow_link.Peer("trivial ncurses", start([trivial_binary]), down, 16))
    return peers


def print_report(entries, editor, programs, grid_times, count, find_family, large, peer, slow,
                 args):
    results = editor["results"]
    full = editor["first_bound"]
    cells = ROWS * COLUMNS
    out = []
    out.append("Quorvax benchmark, %s" % time.strftime("%Y-%m-%d %H:%M"))
    out.append("")
    out.append("Machine: %s." % machine_line())
    out.append("")
    out.append("Bytes on each terminal entry, 80 x 25, UTF-8 unless LANG=C. Bound: the least "
               "bytes that draw the changed cells with the entry's own sequences, repeats "
               "(rep), erases (ech), charset switches and padding included (bench/bound.py); for "
               "the first screen, every cell drawn on a cleared terminal. Paste: 1 MB typed "
               "into a cell at once, from its first byte to the last byte drawn, and the write "
               "calls meanwhile.")
    out.append("")
    rows, entries_ok = entry_rows(entries)
    out.extend(rows)
    out.append("")
    out.append("Targets: the first screen and every grid move ≤ 1.05 × their bound; the paste "
               "under 1 s: %s." % yes(entries_ok))
    out.append("")
    out.append("Per key on TERM=%s, %d x %d, after the first screen settled." %
               (TERM, COLUMNS, ROWS))
    out.append("")
    out.append("Bytes written to the terminal per key, against the bound as above. Full "
               "repaint: every cell of the screen sent, at least %d bytes (the first screen "
               "took %d)." % (full, editor["first_bytes"]))
    out.append("")
    out.append("| Key | bytes: median (max) | bound: median | × bound: median (worst) | "
               "% of full repaint | cells sent | full clear | target | met |")
    out.append("|---|---|---|---|---|---|---|---|---|")
    repaint_allowed = ("F9 (new pass", "resize")
    keys_without_full_repaint = True
    grid_ok = True
    worst_notes = []
    peer_rows, peer_ok = peer_report(results, peer)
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
            target = "≤ 1.05 × bound"
            ok = bool(ratios) and max(ratios) <= 1.05 and not full_repaint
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

    times_rows, times_notes, times_ok = times_report(results, programs, grid_times, large)
    out.extend(times_rows)
    count_rows, count_notes, count_ok, find_ok = count_links_report(count, find_family)
    out.extend(count_rows)
    out.append("")
    for note in times_notes + count_notes:
        out.append(note)
        out.append("")
    memory_rows, memory_notes, memory_ok = memory_report(editor, programs)
    out.extend(memory_rows)
    out.append("")
    for note in memory_notes:
        out.append(note)
        out.append("")
    out.extend(peer_rows)
    out.append("")
    slow_rows, slow_notes, slow_ok = slow_link.report_rows(slow, QUORVAX_ANSWER_WAIT_MS)
    out.extend(slow_rows)
    out.append("")
    out.extend(slow_notes)
    out.append("")
    out.append("Targets: grid move ≤ 1.05 × the bound: %s; fewer bytes per grid move than sc: "
               "%s; no key causes a full repaint "
               "(other than a new pass and a resize): %s; start-up ≤ 1.2 × the terminfo floor: "
               "%s; start-up ≤ 0.6 × the trivial ncurses program: %s; family search ≤ 1.1 × "
               "the getdents64 floor at 10^5 and 10^6 entries, linear in the entries: %s; the "
               "find ≤ 1.2 × the family search there, and under 50 ms through 99 links alone: "
               "%s; peak memory of a short run ≤ 3 MiB: %s; the slow line's: %s." % (
                   yes(grid_ok), yes(peer_ok), yes(keys_without_full_repaint), yes(times_ok[0]),
                   yes(times_ok[1]), yes(count_ok), yes(find_ok), yes(memory_ok), yes(slow_ok)))
    print("\n".join(out))
    if args.verbose:
        print()
        for name, r in results.items():
            print("%s: %s" % (name, describe_bytes(r.example)[:600]))


def ratio(a, b):
    return a["median"] / b["median"] if a and b and b["median"] else None


def ratio_text(value):
    return "%.2f" % value if value is not None else "—"


def times_report(results, programs, grid_times, large):
    """The rows of the times table for start-up and keys, the notes below it, and whether
    start-up met both its targets."""
    by_name = {p.name: p for p in programs}
    quorvax, floor, ncurses = by_name["quorvax"], by_name["floor"], by_name["ncurses"]
    sq, sf, sn = spread(quorvax.times), spread(floor.times), spread(ncurses.times)
    rows = ["Times in milliseconds: median (10th–90th percentile), each against its floor or "
            "reference measured in the same run.", "",
            "| What | Quorvax | floor or reference | ratio | target | met |",
            "|---|---|---|---|---|---|"]
    to_floor, to_ncurses = ratio(sq, sf), ratio(sq, sn)
    floor_ok = to_floor is not None and to_floor <= 1.2
    ncurses_ok = to_ncurses is not None and to_ncurses <= 0.6
    rows.append("| start-up to the first complete screen (%d runs each, interleaved) | %s | %s "
                "(floor: setupterm and one full screen, terminfo only) | %s | ≤ 1.2 × | %s |" % (
                    sq["n"] if sq else 0, ms(sq), ms(sf), ratio_text(to_floor), yes(floor_ok)))
    rows.append("| start-up, against today's trivial ncurses program | %s | %s (trivial ncurses "
                "screen) | %s | ≤ 0.6 × | %s |" % (ms(sq), ms(sn), ratio_text(to_ncurses),
                                                    yes(ncurses_ok)))
    key_floor = {}
    for name in ("Right", "Down"):
        q = spread(grid_times["quorvax"][name].times)
        f = spread(grid_times["floor"][name].times)
        n = spread(grid_times["ncurses"][name].times)
        key_floor[name] = f
        rows.append("| key to complete update, %s (grid move, %d keys) | %s | %s (floor: "
                    "20-cell highlight move) | %s | — | — |" % (
                        name, q["n"] if q else 0, ms(q), ms(f), ratio_text(ratio(q, f))))
        rows.append("| key to complete update, %s, against the trivial ncurses program | %s | "
                    "%s (ncurses: 20-cell highlight move) | %s | — | — |" % (
                        name, ms(q), ms(n), ratio_text(ratio(q, n))))
        if "baseline" in grid_times:
            b = spread(grid_times["baseline"][name].times)
            rows.append("| key to complete update, %s, against the baseline build (paired, key "
                        "by key) | %s | %s (baseline) | %s | — | — |" % (
                            name, ms(q), ms(b), ratio_text(ratio(q, b))))
    small_key = key_floor["Right"]
    for name in ("typed character in the cell editor", "Enter at the link prompt (link switch)"):
        q = spread(results[name].times)
        rows.append("| key to complete update, %s (%d keys) | %s | %s (floor: a key's "
                    "highlight move) | %s | — | — |" % (name, q["n"] if q else 0, ms(q),
                                                         ms(small_key),
                                                         ratio_text(ratio(q, small_key))))
    notes = []
    if large:
        switch = large["results"]
        for name, label in (("L", "L (link prompt)"), ("Backspace", "Backspace at the prompt"),
                            ("digit", "digit at the prompt")):
            q = spread(switch[name].times)
            rows.append("| key to complete update in 1,000,000 entries, %s (%d keys) | %s | %s "
                        "(floor: a key's highlight move) | %s | — | — |" % (
                            label, q["n"] if q else 0, ms(q), ms(small_key),
                            ratio_text(ratio(q, small_key))))
        q = spread(switch["Enter"].times)
        search = spread(large["floor_ms"])
        both = None
        if search and small_key:
            both = {"median": search["median"] + small_key["median"],
                    "p10": search["p10"] + small_key["p10"],
                    "p90": search["p90"] + small_key["p90"]}
        rows.append("| key to complete update in 1,000,000 entries, Enter at the link prompt "
                    "(link switch, %d keys) | %s | %s (floor: the getdents64 loop over the "
                    "directory, %s, plus a key's highlight move) | %s | — | — |" % (
                        q["n"] if q else 0, ms(q), ms(both), ms(search),
                        ratio_text(ratio(q, both))))
        notes.append("The link switch reads the whole directory again for the header's count of "
                     "links, so its update waits for the family search; the other keys there "
                     "cost what they cost in a small directory.")
    first = []
    for program, label in ((quorvax, "Quorvax"), (floor, "the floor"),
                           (ncurses, "the trivial ncurses program")):
        if program.first_bytes:
            count = statistics.median(program.first_writes) if program.first_writes else None
            writes = ("%d write call%s" % (count, "" if count == 1 else "s")
                      if count is not None else "write calls unknown")
            first.append("%s %d bytes in %s" % (label, statistics.median(program.first_bytes),
                                                writes))
    notes.append("Start-up runs from posix_spawn to the arrival of the byte that completes the "
                 "screen; in each round every program starts once, in an order that turns from "
                 "round to round. The median of the ratios round by round: %s against the floor, "
                 "%s against ncurses. First screen, as timed: %s." % (
                     ratio_text(paired_ratio(quorvax, floor)),
                     ratio_text(paired_ratio(quorvax, ncurses)), "; ".join(first)))
    failures = ["%s %d" % (p.name, p.failures) for p in programs if p.failures]
    if failures:
        notes.append("Start-up runs whose screen never completed: %s." % ", ".join(failures))
    return rows, notes, (floor_ok, ncurses_ok)


def mib(kib):
    return "%.2f MiB" % (kib / 1024) if kib else "—"


def memory_report(editor, programs):
    """The memory table, the notes below it, and whether the short run met its target."""
    by_name = {p.name: p for p in programs}
    quorvax, floor, ncurses = by_name["quorvax"], by_name["floor"], by_name["ncurses"]
    limit = 3 * 1024
    short_ok = quorvax.peak_kib is not None and quorvax.peak_kib <= limit
    session = [v for v in (editor["maxrss_kib"], editor["hwm_kib"]) if v]
    session_peak = max(session) if session else None
    rows = ["| Memory | Quorvax | floor (terminfo only) | trivial ncurses | target | met |",
            "|---|---|---|---|---|---|",
            "| peak resident memory (VmHWM), short run: first screen, 6 grid moves, a link "
            "switch | %s | %s | %s | ≤ 3 MiB | %s |" % (
                mib(quorvax.peak_kib), mib(floor.peak_kib), mib(ncurses.peak_kib),
                yes(short_ok)),
            "| peak resident memory, the whole per-key session above (ru_maxrss and VmHWM) | "
            "%s | — | — | — | — |" % mib(session_peak)]
    notes = []
    for program, label in ((quorvax, "Quorvax"), (floor, "the floor")):
        if program.parts:
            parts = sorted(program.parts.items(), key=lambda kv: -kv[1])
            notes.append("Resident at the end of the short run of %s, kB: %s." % (
                label, ", ".join("%s %d" % kv for kv in parts)))
    notes.append("Exit status of the per-key session: %s." % editor["status"])
    return rows, notes, short_ok


STARTED = time.perf_counter()


def progress(message):
    print("%s (%.0f s)" % (message, time.perf_counter() - STARTED), file=sys.stderr)


def measurements_missing(entries, editor, programs, grid_times, count, large, peer):
    """What could not be measured, as short phrases; empty when every measurement was made."""
    missing = [] if PEER in peer else ["the grid moves of %s" % PEER]
    for program in programs:
        if not program.times:
            missing.append("start-up of %s" % program.name)
        if program.peak_kib is None:
            missing.append("peak memory of %s" % program.name)
        for name, result in grid_times[program.name].items():
            if not result.times:
                missing.append("%s in %s" % (name, program.name))
    for name, result in editor["results"].items():
        if not result.bytes:
            missing.append("the key %s" % name)
    for e in entries:
        if not (e["right"].bytes and e["down"].bytes):
            missing.append("grid moves on %s" % e["term"])
    for entries_count, r in count.items():
        if r.get("returncode") != 0 or "count_links_ms" not in r:
            missing.append("the family search at %d entries" % entries_count)
    if large is None or not large["results"]["Enter"].times or not large["floor_ms"]:
        missing.append("the link switch in the largest directory")
    return missing


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build", help="a configured CMake build directory")
    parser.add_argument("--runs", type=int, default=31,
                        help="CountLinks runs, and half the start-up rounds (default 31)")
    parser.add_argument("--key-runs", type=int, default=60,
                        help="timed keys per grid move (default 60)")
    parser.add_argument("--no-build", action="store_true", help="use the targets as built")
    parser.add_argument("--quick", action="store_true", help="few runs, for a trial")
    parser.add_argument("--verbose", action="store_true",
                        help="also print the bytes each key sent")
    parser.add_argument("--baseline", metavar="BINARY",
                        help="another build of quorvax, measured beside this one in the key "
                             "times (paired, key by key) and on the slow line")
    parser.add_argument("--slow-line-only", action="store_true",
                        help="measure only the screen over a slow line")
    args = parser.parse_args()
    if args.quick:
        args.runs, args.key_runs = 5, 10
    build = os.path.abspath(args.build)
    if not args.no_build:
        step = subprocess.run(["cmake", "--build", build, "-j", str(os.cpu_count() or 2),
                               "--target", "quorvax", "bench_tools"])
        if step.returncode != 0:
            print("run.py: building the benchmark targets in %s failed" % build, file=sys.stderr)
            return 2
    binary = os.path.join(build, "quorvax")
    floor_binary = os.path.join(build, "bench", "bench_terminfo_screen")
    trivial_binary = os.path.join(build, "bench", "bench_trivial_screen")
    for path in (binary, floor_binary, trivial_binary):
        if not os.access(path, os.X_OK):
            print("run.py: %s is missing" % path, file=sys.stderr)
            return 2
    workdir = tempfile.mkdtemp(prefix="quorvax-bench-")
    try:
        write_family(workdir)
        if args.slow_line_only:
            slow = slow_link.measure(slow_line_peers(binary, args.baseline, floor_binary,
                                                     trivial_binary, workdir), progress)
            rows, notes, _ = slow_link.report_rows(slow, QUORVAX_ANSWER_WAIT_MS)
            print("\n".join(rows + [""] + notes))
            return 0
        progress("measuring each terminal entry ...")
        entries = [run_entry(binary, workdir, term, utf8, min(args.key_runs, 30))
                   for term, utf8 in ENTRIES]
        progress("measuring bytes per key ...")
        editor = run_editor_session(binary, workdir, args.key_runs)
        # The editor session above left BENCH.!01 as it found it (F10 saves it unchanged).
        programs = [Program("quorvax", [binary, "BENCH.!01"], b"\x1b"),
                    Program("floor", [floor_binary], b"q"),
                    Program("ncurses", [trivial_binary], b"q")]
        progress("measuring key times beside the floor ...")
        baseline = [Program("baseline", [args.baseline, "BENCH.!01"], b"\x1b")] \
            if args.baseline else []
        grid_times = measure_grid_move_times(programs + baseline, workdir, args.key_runs)
        progress("measuring start-up ...")
        measure_startups(programs, workdir, 2 * args.runs)
        progress("measuring peak memory ...")
        measure_short_runs(programs, workdir, 1 if args.quick else 3)
        progress("measuring CountLinks ...")
        count = run_count_links(build, args.runs, workdir)
        progress("measuring the find through a family of %d links ..." % FIND_FAMILY_LINKS)
        find_family = run_find_family(build, args.runs)
        large = None
        directory = count[COUNT_LINKS_SIZES[-1]].get("directory", {}).get("path")
        if directory:
            progress("measuring a link switch among %s entries ..." %
                     format(COUNT_LINKS_SIZES[-1], ","))
            large = run_large_directory_switch(binary, build, directory, 3 if args.quick else 10)
        progress("measuring the bytes of sc's grid moves ...")
        peer = measure_peer(binary, workdir, PEER_MOVES)
        slow = slow_link.measure(slow_line_peers(binary, args.baseline, floor_binary,
                                                 trivial_binary, workdir), progress)
        print_report(entries, editor, programs, grid_times, count, find_family, large, peer, slow,
                     args)
        missing = measurements_missing(entries, editor, programs, grid_times, count, large, peer)
        if find_family.get("returncode") != 0 or "find_ms" not in find_family:
            missing.append("the find through a family of %d links" % FIND_FAMILY_LINKS)
        if missing:
            print("\nNot measured: %s." % "; ".join(missing))
            return 1
    finally:
        progress("removing the generated files ...")
        shutil.rmtree(workdir, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
