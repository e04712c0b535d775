"""The screen over a slow line: a terminal that takes N bytes every T ms, as at the far end of a
slow ssh link or a 9600-baud serial line, beside the peers.

The far end here is pyte (tests/e2e/emulator.py) reading the program's pseudo-terminal at that
pace. It answers Primary Device Attributes (ESC [ c) the way a terminal does: only once it has
read everything sent before the request. A reader that never answers is measured too. What is
counted, for each program and each case, is every byte the far end read after the first screen
had settled, whether the final screen is the one a fast terminal shows after the same keys (so
no key was lost), and how long the far end waited for it.

The cases:
  - 45 Downs sent 1 ms apart at about 1000 B/s, beside the bytes of one update from the first
    screen to the final one (the 45 Downs in one write on a fast line);
  - 3000 Downs sent 0.5 ms apart while the reader is stopped for 2 s, then reading at
    1000 B/s: the time from the reader resuming to the final screen;
  - 45 Downs 1 ms apart to a reader that never answers, on a fast line and at 1000 B/s: the time
    from the last key to the final screen.

run.py calls measure() with the programs and prints report_rows(); this module starts nothing
on its own.
"""

import os
import select
import signal
import time

CHUNK, PERIOD = 64, 0.064  # the slow line: 64 bytes every 64 ms, about 1000 B/s
# The keys of the short cases. Not 50: the highlight wraps after 16 rows, so 50 Downs end where
# the second one does, and a program that draws only the first two would look right.
DOWNS = 45
MANY_DOWNS = 3000
KEY_GAP = 0.001  # seconds between keys in the cases sent "1 ms apart"
STOP = 2.0  # seconds the reader is stopped in the case of 3000 keys
STOPPED_GAP = 0.0005  # seconds between those keys: all of them are sent while it is stopped
QUIET = 0.6  # seconds without a byte on a line that says nothing more is coming
LIMIT = 30.0  # no case waits longer than this for its final screen


class Peer:
    """A program of the comparison: how to start it (a callable that returns a run.Session on
    its first screen's command line), its Down key, how many rows its highlight wraps after
    (None when it does not wrap) and the screen cells to leave out of comparisons (the clock)."""

    def __init__(self, name, start, down, wraps, skip=lambda row, column: False):
        self.name, self.down, self.wraps, self.skip = name, down, wraps, skip
        self.starter = start

    def start(self, answers=True):
        """The program on a line whose far end answers ESC [ c (with `answers`) from the start:
        pyte makes the answer as it reads the request, and it goes back at once."""
        session = self.starter()

        def reply(data):
            if session.answering:
                os.write(session.fd, data.encode())
        session.answering = answers
        session.terminal.write_process_input = reply
        return session


def screen_of(session):
    terminal = session.terminal
    return [[terminal.buffer[r][c] for c in range(terminal.columns)]
            for r in range(terminal.lines)]


def same_cells(a, b, skip):
    return all(skip(r, c) or (a[r][c].data, a[r][c].fg, a[r][c].bg, a[r][c].reverse) ==
               (b[r][c].data, b[r][c].fg, b[r][c].bg, b[r][c].reverse)
               for r in range(len(a)) for c in range(len(a[r])))


def read_all(session, quiet=QUIET, limit=LIMIT):
    """Reads and follows everything until the line has been quiet for `quiet` seconds."""
    deadline = time.perf_counter() + limit
    received = 0
    while time.perf_counter() < deadline:
        if not select.select([session.fd], [], [], quiet)[0]:
            break
        try:
            data = os.read(session.fd, 65536)
        except OSError:
            break
        if not data:
            break
        received += len(data)
        session.stream.feed(data)
    return received


def stop(session):
    """Ends a program of the comparison at once (sc asks before it quits) and reaps it."""
    try:
        os.kill(session.pid, signal.SIGKILL)
        os.waitpid(session.pid, 0)
    except (ProcessLookupError, ChildProcessError):
        pass
    os.close(session.fd)


def final_screen(peer, count):
    """The screen a fast terminal shows after `count` Downs: a program that wraps gets the
    Downs that count, one at a time, each read to the end of its update."""
    session = peer.start()
    read_all(session)
    keys = count % peer.wraps if peer.wraps else count
    if peer.wraps:
        for _ in range(keys):
            os.write(session.fd, peer.down)
            read_all(session, quiet=0.1)
    else:
        drive(session, [peer.down] * keys, rate=None, answers=True, expected=None, skip=peer.skip)
    cells = screen_of(session)
    stop(session)
    return cells


def merged_update(peer, count):
    """The bytes of one update from the first screen to the final one: the Downs in one write
    on a fast line."""
    session = peer.start()
    read_all(session)
    os.write(session.fd, peer.down * count)
    sent = read_all(session, quiet=0.3)
    stop(session)
    return sent


def drive(session, keys, rate, answers, expected, skip, gap=0.0, stopped_for=0.0):
    """Sends the keys `gap` seconds apart (all at once for 0) to the program on its first
    screen, while the far end reads `rate` bytes every PERIOD (everything at once for None),
    none for the first `stopped_for` seconds, and answers the program's requests for its
    attributes when `answers` is true. Ends once every key is sent and the line has been quiet
    for QUIET seconds, or after LIMIT seconds. Returns what it saw: the bytes read, whether the
    screen ended as `expected`, and the times (seconds from the first key) of the last key, of
    the reader's resumption and of the screen becoming final for good."""
    fd = session.fd
    os.set_blocking(fd, False)
    replies = bytearray()

    def reply(data):  # from here on, an answer waits for its turn with the keys
        if answers:
            replies.extend(data.encode())
    session.terminal.write_process_input = reply
    pending = bytearray()
    start = time.perf_counter()
    next_key, key_index, next_read = 0.0, 0, stopped_for
    received, last_byte, last_key, final_at = 0, 0.0, None, None
    while True:
        now = time.perf_counter() - start
        while key_index < len(keys) and now >= next_key:
            pending.extend(keys[key_index])
            key_index += 1
            next_key = key_index * gap
            if gap:
                break
        if replies or pending:
            if replies:
                pending[:0] = replies  # an answer goes out as soon as it is made
                replies.clear()
            try:
                written = os.write(fd, bytes(pending))
                del pending[:written]
            except BlockingIOError:
                pass
        if key_index == len(keys) and not pending and last_key is None:
            last_key = now
        if now >= next_read:
            try:
                data = os.read(fd, rate if rate else 65536)
            except (BlockingIOError, OSError):
                data = b""
            if data:
                received += len(data)
                last_byte = now
                session.stream.feed(data)
                if expected is not None:
                    right = same_cells(screen_of(session), expected, skip)
                    final_at = (final_at if final_at is not None else now) if right else None
            if rate:
                next_read = max(next_read + PERIOD, now)
        if last_key is not None and now - max(last_byte, last_key, stopped_for) >= QUIET:
            break
        if now > LIMIT:
            break
        waits = [next_read - now]
        if key_index < len(keys):
            waits.append(next_key - now)
        wait = max(0.0, min(waits + [0.05]))
        writable = [fd] if pending else []
        select.select([fd] if not rate and now >= next_read else [], writable, [], wait)
    os.set_blocking(fd, True)
    right = expected is None or same_cells(screen_of(session), expected, skip)
    return {"bytes": received, "right": right, "last_key": last_key, "final_at": final_at,
            "resumed": stopped_for}


def run_case(peer, count, **how):
    session = peer.start(answers=how["answers"])
    read_all(session)
    result = drive(session, [peer.down] * count, skip=peer.skip, **how)
    stop(session)
    return result


def measure(peers, progress=lambda message: None):
    """Every case for every program: {program name: {case: result}}."""
    results = {}
    for peer in peers:
        progress("slow line: %s ..." % peer.name)
        ends = {count: final_screen(peer, count) for count in (DOWNS, MANY_DOWNS)}
        results[peer.name] = {
            "merged": merged_update(peer, DOWNS),
            "slow": run_case(peer, DOWNS, rate=CHUNK, answers=True, expected=ends[DOWNS],
                             gap=KEY_GAP),
            "stopped": run_case(peer, MANY_DOWNS, rate=CHUNK, answers=True, expected=ends[MANY_DOWNS],
                                gap=STOPPED_GAP, stopped_for=STOP),
            "mute_fast": run_case(peer, DOWNS, rate=None, answers=False, expected=ends[DOWNS],
                                  gap=KEY_GAP),
            "mute_slow": run_case(peer, DOWNS, rate=CHUNK, answers=False, expected=ends[DOWNS],
                                  gap=KEY_GAP),
        }
    return results


def seconds(value):
    return "%.2f s" % value if value is not None else "never"


def after_last_key(result):
    if result["final_at"] is None or result["last_key"] is None:
        return "never"
    return seconds(max(0.0, result["final_at"] - result["last_key"]))


def report_rows(results, wait_ms):
    """The table of the slow line and the notes under it."""
    names = list(results)
    merged = results[names[0]]["merged"]
    rows = ["The screen over a slow line (%d bytes every %d ms, about %d B/s), on TERM=xterm-256color, "
            "80 x 25, from the first screen. The far end answers ESC [ c only after it has read all "
            "that came before it, as a terminal does, except in the rows that say it never answers. "
            "Final screen: the one a fast terminal shows after the same keys (right: no key lost)." % (
                CHUNK, PERIOD * 1000, CHUNK / PERIOD), "",
            "| case | " + " | ".join(names) + " |",
            "|---|" + "---|" * len(names)]

    def row(label, cell):
        rows.append("| %s | %s |" % (label, " | ".join(cell(results[n]) for n in names)))

    def right(result):
        return "right" if result["right"] else "**WRONG**"
    row("%d Downs 1 ms apart: bytes (× one merged update of %d bytes)" % (DOWNS, merged),
        lambda r: "%d (%.1f ×)" % (r["slow"]["bytes"], r["slow"]["bytes"] / merged))
    row("%d Downs 1 ms apart: final screen, and when after the last key" % DOWNS,
        lambda r: "%s, %s" % (right(r["slow"]), after_last_key(r["slow"])))
    def after_resuming(result):
        if result["final_at"] is None:
            return "not within %.0f s" % LIMIT
        return seconds(max(0.0, result["final_at"] - result["resumed"]))
    row("%d Downs 0.5 ms apart, the reader stopped for %.0f s: final screen, and when after "
        "the reader resumed" % (MANY_DOWNS, STOP),
        lambda r: "%s, %s" % (right(r["stopped"]), after_resuming(r["stopped"])))
    row("%d Downs: bytes" % MANY_DOWNS, lambda r: "%d" % r["stopped"]["bytes"])
    row("%d Downs 1 ms apart, a fast reader that never answers: final screen, and when after "
        "the last key" % DOWNS, lambda r: "%s, %s" % (right(r["mute_fast"]), after_last_key(r["mute_fast"])))
    row("%d Downs 1 ms apart, 1000 B/s, never answers: bytes; final screen, and when after the "
        "last key" % DOWNS, lambda r: "%d; %s, %s" % (r["mute_slow"]["bytes"], right(r["mute_slow"]),
                                              after_last_key(r["mute_slow"])))
    ours = results[names[0]]
    targets = [
        ("%d Downs at most 3 × one merged update, the final screen right" % DOWNS,
         ours["slow"]["bytes"] <= 3 * merged and ours["slow"]["right"]),
        ("%d Downs: the final screen right within 0.5 s of the reader resuming" % MANY_DOWNS,
         ours["stopped"]["right"] and ours["stopped"]["final_at"] is not None and
         ours["stopped"]["final_at"] - ours["stopped"]["resumed"] <= 0.5),
        ("a reader that never answers: the final screen right, no wait past %d ms" % wait_ms,
         all(ours[case]["right"] and ours[case]["final_at"] is not None for case in
             ("mute_fast",)) and
         ours["mute_fast"]["final_at"] - ours["mute_fast"]["last_key"] <= wait_ms / 1000 + 0.1
         and ours["mute_slow"]["right"]),
    ]
    notes = ["Targets for %s: %s." % (names[0], "; ".join(
        "%s: %s" % (what, "**yes**" if ok else "**NO**") for what, ok in targets))]
    return rows, notes, all(ok for _, ok in targets)
