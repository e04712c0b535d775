#!/usr/bin/env python3
"""Quorvax benchmark: the bytes of the first screen and of each grid move against their lower
bound on each terminal entry, a paste of 1 MB, start-up and key times, the family search and
memory, each measured in the same run against its reference. Prints Markdown tables.

    python3 bench/run.py BUILD_DIR [--runs N] [--key-runs N] [--no-build] [--quick]

BUILD_DIR is a configured CMake build of this repository, best in Release mode. The script
builds the targets it needs there (quorvax, bench_count_links, bench_trivial_screen), then
drives the real binary in a pseudo-terminal of 80 x 25 and reads every byte it writes through
pyte (tests/e2e/emulator.py), a VT emulator nobody here wrote. Nothing here passes or fails on
a figure: the exit status is 0 whenever every measurement could be made.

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

ROWS, COLUMNS = bound.ROWS, bound.COLUMNS

# The terminals of the per-entry table: TERM and whether the locale is UTF-8.
ENTRIES = [("xterm-256color", True), ("xterm", True), ("screen", True),
           ("screen-256color", True), ("tmux-256color", True), ("linux", True),
           ("rxvt-unicode-256color", True), ("vt100", True), ("xterm-256color", False)]
TERM = "xterm-256color"  # the terminal of the per-key and time measurements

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
    pen = (emulator.colour_number(attrs.fg), emulator.colour_number(attrs.bg), bool(attrs.bold),
           bool(attrs.reverse))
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

def child_environment(term, utf8):
    env = {k: v for k, v in os.environ.items()
           if k not in ("TMUX", "STY", "ESCDELAY", "NO_COLOR", "COLUMNS", "LINES", "TERMINFO")
           and not k.startswith("LC_")}
    locale = "C.UTF-8" if utf8 else "C"
    env.update({"TERM": term, "LANG": locale, "LC_ALL": locale})
    return env


def set_size(fd, rows, columns):
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))


BAUD = {getattr(termios, "B%d" % n): n for n in (9600, 19200, 38400, 57600, 115200)
        if hasattr(termios, "B%d" % n)}


class Session:
    """One program in a pseudo-terminal of 80 x 25, with every byte it writes timed."""

    def __init__(self, argv, cwd, wrapper=None, term=TERM, utf8=True, acsc=None):
        read_end, write_end = os.pipe()
        argv = (wrapper or []) + argv
        self.wrapped = bool(wrapper)
        env = child_environment(term, utf8)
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


def measure_key(session, entry, utf8, result, key, label="", header_changes=False):
    """Sends one key, waits for its whole update and records its bytes, the bound for the
    change it made, the cells it touched and the time to its last byte. False when the clock
    was redrawn during the update: the key has acted, but the sample is not kept. With
    header_changes the key itself redraws the date and clock (a new pass)."""
    before = snapshot(session.terminal)
    session.terminal.reset_counters()
    sent = session.send(key)
    chunks = session.capture(first_timeout=0.3, silence=0.05)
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
            session.stream.feed(data)
            if same_screen(snapshot(session.terminal)["cells"], reference_screen):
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
    screen = snapshot(session.terminal)["cells"]
    total = sum(len(d) for _, d in chunks)
    session.send(quit_key)
    session.wait()
    return screen, total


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


def run_trivial_session(binary, runs):
    wrapper = None
    workdir = tempfile.mkdtemp(prefix="quorvax-trivial-")
    rss_file = os.path.join(workdir, "rss.txt")
    if os.access("/usr/bin/time", os.X_OK):
        wrapper = ["/usr/bin/time", "-f", "%M", "-o", rss_file]
    session = Session([binary], workdir, wrapper=wrapper)
    entry = bound.Entry(TERM, session.baud())
    keys = keys_of(entry)
    first = settle(session)
    right = KeyResult("Right")
    repeat_key(session, entry, True, right, keys["right"], runs)
    down = KeyResult("Down")
    repeat_key(session, entry, True, down, keys["down"], runs)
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
            "maxrss_kib": rss}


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


def entry_rows(entries):
    """The per-entry table and whether every row meets its targets."""
    out = ["| TERM | first screen: bytes | full repaint bound | × bound | Right: bytes, median "
           "(max) | bound, median | × bound, worst | Down: bytes, median (max) | bound, median | "
           "× bound, worst | paste of 1 MB: seconds | write calls | met |",
           "|---|---|---|---|---|---|---|---|---|---|---|---|---|"]
    all_ok = True
    for e in entries:
        # Without UTF-8 the bound leaves out the switches of character set, which the line
        # drawing needs (three bytes each on xterm); a grid move may take 1.2 times its bound.
        target = 1.05 if e["utf8"] else 1.2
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


def print_report(entries, editor, trivial, start_q, start_t, count, args):
    results = editor["results"]
    full = editor["first_bound"]
    cells = ROWS * COLUMNS
    out = []
    out.append("Quorvax benchmark, %s" % time.strftime("%Y-%m-%d %H:%M"))
    out.append("")
    out.append("Machine: %s." % machine_line())
    out.append("")
    out.append("Bytes on each terminal entry, 80 x 25, UTF-8 unless LANG=C. Bound: the least "
               "bytes that draw the changed cells with the entry's own sequences, padding "
               "included and charset switches left out (bench/bound.py); for the first screen, "
               "every cell drawn on a cleared terminal. Paste: 1 MB typed into a cell at once, "
               "from its first byte to the last byte drawn, and the write calls meanwhile.")
    out.append("")
    rows, entries_ok = entry_rows(entries)
    out.extend(rows)
    out.append("")
    out.append("Targets: the first screen and every grid move ≤ 1.05 × their bound (a grid "
               "move 1.2 × under LANG=C, whose bound leaves out the charset switches); the "
               "paste under 1 s: %s." % yes(entries_ok))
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
            target = "≤ 1.5 × bound"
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
    out.append("Targets: grid move ≤ 1.5 × the bound: %s; no key causes a full repaint "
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
    workdir = tempfile.mkdtemp(prefix="quorvax-bench-")
    try:
        write_family(workdir)
        print("measuring each terminal entry ...", file=sys.stderr)
        entries = [run_entry(binary, workdir, term, utf8, min(args.key_runs, 30))
                   for term, utf8 in ENTRIES]
        print("measuring bytes per key ...", file=sys.stderr)
        editor = run_editor_session(binary, workdir, args.key_runs)
        trivial = run_trivial_session(trivial_binary, args.key_runs)
        # The editor session above left BENCH.!01 as it found it (F10 saves it unchanged).
        print("measuring start-up ...", file=sys.stderr)
        q_argv, t_argv = [binary, "BENCH.!01"], [trivial_binary]
        q_screen, q_bytes = reference_screen_of(q_argv, workdir, b"\x1b")
        t_screen, t_bytes = reference_screen_of(t_argv, workdir, b"q")
        start_q, start_t = ([], 0), ([], 0)
        # Alternate the two programs in rounds, so that both see the same machine.
        rounds = 4
        for i in range(rounds):
            n = args.runs // rounds + (1 if i < args.runs % rounds else 0)
            tq, fq = startup_runs(q_argv, workdir, b"\x1b", n, q_screen, q_bytes)
            tt, ft = startup_runs(t_argv, workdir, b"q", n, t_screen, t_bytes)
            start_q = (start_q[0] + tq, start_q[1] + fq)
            start_t = (start_t[0] + tt, start_t[1] + ft)
        print("measuring CountLinks ...", file=sys.stderr)
        count = run_count_links(build, args.runs)
        print_report(entries, editor, trivial, start_q, start_t, count, args)
    finally:
        shutil.rmtree(workdir, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
