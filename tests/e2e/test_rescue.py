"""The rescue of unsaved edits is whole or absent, whatever ends the program while it is written.

The program gets SIGTERM with an unsaved edit and writes its rescue; a SIGKILL then lands at
each of the rescue's system calls in turn (that one call held back by strace's fault injection
until the kill), or at a range of delays after the SIGTERM. Afterwards the directory holds the
track file as it was and either no rescue or one that is exactly the edited table followed by
the file's bytes after it. A file with a large hole is rescued quickly and with its hole kept.
"""

import contextlib
import os
import re
import signal
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import tmuxdrive as t  # noqa: E402

TABLE = 976
NAME = "KILL.!01"
RESCUE = "KILL~.!01"  # outside the family KILL: the family count never sees it


def table_bytes():
    return t.track_table({1: (b"first", b"", 1)})


def edited(table):
    return b"firstX" + table[6:]


def write_track_file(path, pieces):
    """The table, then (offset, bytes) pieces after it; what lies between them is a hole."""
    with open(path, "wb") as f:
        f.write(table_bytes())
        for offset, data in pieces:
            f.seek(offset)
            f.write(data)


def start_with_edit(binary, cwd):
    """A session on KILL.!01 with "X" typed after "first" in the first cell, not saved."""
    s = t.Session(binary, ["KILL"], cwd=cwd)
    try:
        t.wait_grid(s)
        t.keep_edit_of_first_cell(s, "X", "firstX")
    except BaseException:
        s.kill()
        raise
    return s


def wait_ended(pid, timeout=60.0):
    """True once the process has ended: gone, or a zombie its parent (or tracer) has not yet
    reaped; its files are closed either way. A SIGKILL takes effect only once a call that cannot
    be interrupted returns (an fsync, a read the disk must serve), which on a busy machine can
    take many seconds: the bound is for a program that never ends, not for a slow disk."""
    deadline = time.time() + timeout
    while t.process_state(pid) not in (None, "Z") and time.time() < deadline:
        time.sleep(0.005)
    return t.process_state(pid) in (None, "Z")


def check_left_whole(cwd, original, what):
    """The track file as it was; no rescue, or a whole one; nothing else. True when rescued."""
    names = sorted(os.listdir(cwd))
    t.expect(t.read_file(os.path.join(cwd, NAME)) == original, "%s: %s changed" % (what, NAME))
    t.expect(names in ([NAME], [NAME, RESCUE]), "%s: the directory holds %s" % (what, names))
    if RESCUE not in names:
        return False
    rescued = t.read_file(os.path.join(cwd, RESCUE))
    t.expect(rescued == edited(original),
             "%s: the rescue holds %d bytes, not the %d of the edited file" %
             (what, len(rescued), len(original)))
    return True


def attach_strace(pid, options):
    """strace attached to the program; returns once it has said so."""
    tracer = subprocess.Popen(["strace", "-p", str(pid)] + options, stderr=subprocess.PIPE)
    line = tracer.stderr.readline()
    t.expect(b"attached" in line, "strace did not attach: %r" % line)
    return tracer


def trace_of_term(s, cwd, options, what):
    """SIGTERM to the session's program under strace with the options; the trace, once the
    program has ended. It is written beside cwd, which so holds only the program's files."""
    trace = os.path.join(cwd, "..", os.path.basename(cwd) + ".trace")
    pid = s.program_pid()
    tracer = attach_strace(pid, ["-o", trace] + options)
    try:
        os.kill(pid, signal.SIGTERM)
        t.expect(s.exit_status() == 128 + signal.SIGTERM, "%s did not end by SIGTERM" % what)
        tracer.wait(timeout=10)
        with open(trace) as f:
            return f.read()
    finally:
        with contextlib.suppress(FileNotFoundError):
            os.unlink(trace)


# A line of `strace -n`: "[ 257] openat(...) = 3".
TRACE_LINE = re.compile(r"^\[\s*(\d+)\] (\w+)\(")


def rescue_calls(binary, pieces):
    """The system calls the program makes from SIGTERM to its end, as (name, number, nth):
    nth counts the calls of that name since strace attached, from 1."""
    with t.Scratch() as cwd:
        write_track_file(os.path.join(cwd, NAME), pieces)
        with start_with_edit(binary, cwd) as s:
            lines = trace_of_term(s, cwd, ["-n"], "the dry run").split("\n")
    calls, seen, after_signal = [], {}, False
    for line in lines:
        if "--- SIGTERM" in line:
            after_signal = True
            continue
        match = TRACE_LINE.match(line)
        if not match:
            continue
        number, name = int(match.group(1)), match.group(2)
        seen[name] = seen.get(name, 0) + 1
        if after_signal and name != "exit_group":
            calls.append((name, number, seen[name]))
    return calls


def current_call(pid):
    """The number of the system call the process is in, or None."""
    try:
        with open("/proc/%d/syscall" % pid) as f:
            field = f.read().split()[0]
    except (OSError, IndexError):
        return None
    return int(field) if field.isdigit() else None


def kill_in_call(binary, pieces, original, call):
    """SIGTERM, then SIGKILL while the program waits in the call (held there by strace)."""
    name, number, nth = call
    what = "SIGKILL in %s #%d" % (name, nth)
    with t.Scratch() as cwd:
        write_track_file(os.path.join(cwd, NAME), pieces)
        with start_with_edit(binary, cwd) as s:
            pid = s.program_pid()
            tracer = attach_strace(pid, ["-o", "/dev/null", "-e", "trace=" + name, "-e",
                                         "inject=%s:delay_enter=3000000:when=%d" % (name, nth)])
            os.kill(pid, signal.SIGTERM)
            # Two looks 30 ms apart that find it in that call: it is the one held back.
            deadline, held = time.time() + 10, 0
            while held < 2 and time.time() < deadline:
                held = held + 1 if current_call(pid) == number else 0
                time.sleep(0.03)
            t.expect(held == 2, "%s: the program never waited in it" % what)
            os.kill(pid, signal.SIGKILL)
            # strace would hold the program at its exit until the delay is over. A call held
            # at its entry is never made once SIGKILL is pending, with strace or without.
            tracer.kill()
            tracer.wait(timeout=10)
            t.expect(wait_ended(pid), "%s: the program did not end" % what)
        return check_left_whole(cwd, original, what)


# The tail: data over two blocks of the copy, a hole of 1 MiB, data again.
KILL_PIECES = [(TABLE, bytes(range(256)) * 400), (2 << 20, b"end" * 1000)]


def check_kill_at_each_call(binary):
    """A SIGKILL at each system call from SIGTERM to the end: no rescue or a whole one; the
    calls after the rescue is named all find it."""
    if not t.strace_usable():
        print("skip check_kill_at_each_call: strace cannot trace here")
        return
    calls = rescue_calls(binary, KILL_PIECES)
    names = [name for name, _, _ in calls]
    t.expect("linkat" in names or "renameat2" in names,
             "the rescue was not named by a link or a rename: %s" % names)
    with t.Scratch() as cwd:
        write_track_file(os.path.join(cwd, NAME), KILL_PIECES)
        original = t.read_file(os.path.join(cwd, NAME))
    named = False
    for call in calls:
        rescued = kill_in_call(binary, KILL_PIECES, original, call)
        t.expect(rescued == named, "SIGKILL in %s #%d: %s" %
                 (call[0], call[2], "a rescue before it was named" if rescued else
                  "no rescue after it was named"))
        if call[0] in ("linkat", "renameat2"):
            named = True


def term_then_kill(binary, pieces, delay):
    """SIGTERM, then SIGKILL after the delay (none: no SIGKILL). Returns whether a rescue was
    left, and how long the program took to end."""
    with t.Scratch() as cwd:
        write_track_file(os.path.join(cwd, NAME), pieces)
        original = t.read_file(os.path.join(cwd, NAME))
        with start_with_edit(binary, cwd) as s:
            pid = s.program_pid()
            started = time.time()
            os.kill(pid, signal.SIGTERM)
            if delay is not None:
                time.sleep(delay)
                try:
                    os.kill(pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
            t.expect(wait_ended(pid), "the program did not end")
            took = time.time() - started
        what = "SIGKILL %.1f ms after SIGTERM" % (delay * 1000) if delay is not None else "SIGTERM"
        return check_left_whole(cwd, original, what), took


def check_kill_after_term(binary):
    """SIGTERM over a file with 24 MiB after its table, then SIGKILL at fractions of the time a
    whole rescue takes: no rescue or a whole one."""
    pieces = [(TABLE, os.urandom(24 << 20))]
    rescued, whole = term_then_kill(binary, pieces, None)
    t.expect(rescued, "SIGTERM alone left no rescue")
    delays = [whole * step / 10 for step in range(12)]
    outcomes = [term_then_kill(binary, pieces, delay)[0] for delay in delays]
    print("  a whole rescue took %.1f ms; killed at tenths of that, %d of %d left one" %
          (whole * 1000, sum(outcomes), len(outcomes)))


def data_stretches(f, start, size):
    """The stretches of data of an open file from start to size, as (start, end) pairs."""
    stretches, offset = [], start
    while offset < size:
        try:
            data = os.lseek(f.fileno(), offset, os.SEEK_DATA)
        except OSError:  # ENXIO: only a hole is left
            break
        hole = min(os.lseek(f.fileno(), data, os.SEEK_HOLE), size)
        stretches.append((data, hole))
        offset = hole
    return stretches


def same_after_table(original, rescue, size):
    """True when both files hold the same bytes from the table's end on: the data stretches of
    either are compared, and outside them both read as holes."""
    with open(original, "rb") as a, open(rescue, "rb") as b:
        for start, end in data_stretches(a, TABLE, size) + data_stretches(b, TABLE, size):
            a.seek(start)
            b.seek(start)
            if a.read(end - start) != b.read(end - start):
                return False
    return True


def check_sparse_tail(binary):
    """A table and a hole of 1 GiB, at the end or followed by 3000 bytes of data: the rescue is
    exact, keeps the hole, takes no more blocks than the file plus the table's 976 bytes, and the
    program ends within about a second."""
    for what, data in [("a hole at the end", b""), ("data after the hole", os.urandom(3000))]:
        with t.Scratch() as cwd:
            path = os.path.join(cwd, NAME)
            write_track_file(path, [(TABLE + (1 << 30), data)] if data else [])
            os.truncate(path, TABLE + (1 << 30) + len(data))
            with start_with_edit(binary, cwd) as s:
                pid = s.program_pid()
                started = time.time()
                os.kill(pid, signal.SIGTERM)
                t.expect(wait_ended(pid), "%s: the program did not end" % what)
                took = time.time() - started
                t.expect(s.exit_status() == 128 + signal.SIGTERM, "%s: not ended by SIGTERM" % what)
            t.expect(took < 1.5, "%s: the rescue took %.2f s" % (what, took))
            rescue = os.path.join(cwd, RESCUE)
            original, rescued = os.stat(path), os.stat(rescue)
            t.expect(rescued.st_size == original.st_size,
                     "%s: the rescue has %d bytes" % (what, rescued.st_size))
            t.expect(rescued.st_blocks * 512 <= original.st_blocks * 512 + TABLE,
                     "%s: the rescue takes %d blocks, the file %d" %
                     (what, rescued.st_blocks, original.st_blocks))
            with open(rescue, "rb") as f:
                t.expect(f.read(TABLE) == edited(table_bytes()),
                         "%s: the rescue's table is not the edit" % what)
                f.seek(-len(data) or -1, os.SEEK_END)
                t.expect(f.read() == (data or b"\0"), "%s: the rescue's last bytes differ" % what)
            t.expect(same_after_table(path, rescue, original.st_size),
                     "%s: the rescue's bytes after the table differ from the file's" % what)


def check_rescue_without_unnamed_files(binary):
    """Where the file system cannot make unnamed files (O_TMPFILE fails with EOPNOTSUPP, as on
    FAT), the rescue is written under a hidden temporary name and renamed: a whole rescue, its
    note, and no hidden file left behind."""
    if not t.strace_usable():
        print("skip check_rescue_without_unnamed_files: strace cannot trace here")
        return
    # Which of the openat calls after the signal makes the unnamed file.
    calls = rescue_opens(binary)
    t.expect(any("O_TMPFILE" in call for call in calls), "no O_TMPFILE open: %s" % calls)
    nth = next(i for i, call in enumerate(calls, 1) if "O_TMPFILE" in call)
    with t.Scratch() as cwd:
        write_track_file(os.path.join(cwd, NAME), KILL_PIECES)
        original = t.read_file(os.path.join(cwd, NAME))
        with start_with_edit(binary, cwd) as s:
            traced = trace_of_term(s, cwd, ["-e", "trace=openat,renameat2", "-e",
                                            "inject=openat:error=EOPNOTSUPP:when=%d" % nth],
                                   "the program without unnamed files")
            t.expect(t.rescue_note(NAME) in "".join(s.lines()), "no rescue note:\n" + s.dump())
        t.expect("EOPNOTSUPP (Operation not supported) (INJECTED)" in traced,
                 "the unnamed file was not refused:\n" + traced)
        t.expect(re.search(r"renameat2\(.*\.%s\.\d+\.part.*= 0" % re.escape(RESCUE), traced),
                 "the rescue was not renamed from its hidden temporary:\n" + traced)
        t.expect(check_left_whole(cwd, original, "no unnamed files"), "no rescue")


def rescue_opens(binary):
    """The openat calls the program makes from SIGTERM to its end, as strace shows them."""
    with t.Scratch() as cwd:
        write_track_file(os.path.join(cwd, NAME), KILL_PIECES)
        with start_with_edit(binary, cwd) as s:
            traced = trace_of_term(s, cwd, ["-e", "trace=openat"], "the dry run")
    return [line for line in traced.split("\n") if line.startswith("openat(")]


def waiting_call(pid, baseline, what):
    """Waits until the process sits in one system call other than baseline for two looks 30 ms
    apart: the call strace holds back. Returns its number."""
    deadline, last, held = time.time() + 10, None, 0
    while held < 2 and time.time() < deadline:
        now = current_call(pid)
        held = held + 1 if now is not None and now != baseline and now == last else 0
        last = now
        time.sleep(0.03)
    t.expect(held == 2, "%s: the program never waited in a held call" % what)
    return last


@contextlib.contextmanager
def first_call_held(pid, call, microseconds):
    """strace attached to the process for the block, holding the first `call` it makes back at
    its entry for that long. The block gets the call the process sat in before: the baseline of
    waiting_call()."""
    waiting = current_call(pid)
    tracer = attach_strace(pid, ["-o", "/dev/null", "-e", "trace=" + call, "-e",
                                 "inject=%s:delay_enter=%d:when=1" % (call, microseconds)])
    try:
        yield waiting
    finally:
        tracer.terminate()
        tracer.wait(timeout=10)


def check_two_copies_saving_at_once(binary):
    """Two copies on one file, each with its own edit; the first one's table write is held back
    after its check while the second presses S. The second must not save over the first (and
    then lose its edit to the first's write): it ends with the changed-on-disk error and a
    whole rescue of its edit, and the first saves."""
    if not t.strace_usable():
        print("skip check_two_copies_saving_at_once: strace cannot trace here")
        return
    name = "TWO.!01"
    rescue = t.rescue_name(name)
    with t.Scratch() as cwd:
        path = os.path.join(cwd, name)
        write_track_file(path, [])
        with t.Session(binary, ["TWO"], cwd=cwd) as first, \
                t.Session(binary, ["TWO"], cwd=cwd) as second:
            for s, typed in [(first, "A"), (second, "B")]:
                t.wait_grid(s)
                t.keep_edit_of_first_cell(s, typed, "first" + typed)
            pid = first.program_pid()
            with first_call_held(pid, "pwrite64", 1500000) as waiting:
                first.keys("S")
                waiting_call(pid, waiting, "the first copy's save")
                second.keys("S")
                status = second.exit_status(timeout=5)
                first.wait_for(lambda: any("Saved " + name in line for line in first.lines()),
                               "the first copy's save done")
            t.expect(status == 5, "the second copy ended with %d" % status)
            lines = [line.rstrip() for line in second.lines()]
            t.expect("Runtime error 005 at open %s (changed on disk)." % name in lines,
                     "no changed-on-disk error:\n" + second.dump())
            t.expect(t.rescue_note(name) in lines,
                     "no rescue note:\n" + second.dump())
            first.keys("Escape")
            t.expect(first.exit_status() == 0, "the first copy did not end with 0")
        t.expect(t.read_file(path) == b"firstA" + table_bytes()[6:], "the first edit is not saved")
        t.expect(t.read_file(os.path.join(cwd, rescue)) == b"firstB" + table_bytes()[6:],
                 "the rescue does not hold the second edit")


def check_signal_during_a_failed_saves_rescue(binary):
    """A save that fails (the file made read-only) writes the rescue from normal code, with every
    signal held; a SIGTERM that comes while the rescue is being named (its linkat held back)
    waits until the rescue is whole and its note taken, then ends the program: status 143,
    a whole rescue, and the failed save's report, its reason and the rescue's note on standard
    error."""
    if not t.strace_usable():
        print("skip check_signal_during_a_failed_saves_rescue: strace cannot trace here")
        return
    with t.Scratch() as cwd:
        path = os.path.join(cwd, NAME)
        write_track_file(path, KILL_PIECES)
        original = t.read_file(path)
        shell = ["-c", 'exec "$0" KILL 2>err', binary]
        with t.Session("sh", shell, cwd=cwd) as s:
            t.wait_grid(s)
            t.keep_edit_of_first_cell(s, "X", "firstX")
            os.chmod(path, 0o444)
            pid = s.program_pid()
            with first_call_held(pid, "linkat", 1000000) as waiting:
                s.keys("S")
                waiting_call(pid, waiting, "the rescue's linkat")
                os.kill(pid, signal.SIGTERM)
                status = s.exit_status()
            t.expect(status == 128 + signal.SIGTERM, "the program ended with %d" % status)
        err = t.read_file(os.path.join(cwd, "err"))
        os.unlink(os.path.join(cwd, "err"))
        t.expect(check_left_whole(cwd, original, "SIGTERM during a failed save's rescue"),
                 "no rescue after SIGTERM during a failed save's rescue")
        expected = ("Runtime error 005 at open %s.\nquorvax: %s: %s\n%s\n"
                    % (NAME, NAME, t.read_only_reason(), t.rescue_note(NAME)))
        t.expect(err == expected.encode(), "standard error holds %r" % err)


if __name__ == "__main__":
    t.run_checks([check_kill_at_each_call, check_kill_after_term, check_sparse_tail,
                  check_rescue_without_unnamed_files, check_two_copies_saving_at_once,
                  check_signal_during_a_failed_saves_rescue])
