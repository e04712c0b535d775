"""A terminal at the far end of a line, for the program on a pseudo-terminal: it takes the
program's bytes at the line's pace (N bytes every T ms, or all at once), follows them with the
project's emulator (emulator.py) and answers Primary Device Attributes (ESC [ c) as a terminal
does, only once it has read everything sent before the request; or never. The key pacing tests
(test_terminal_answers.py) and the benchmark's slow-line rows (bench/slow_link.py) drive the
program through it.

A session is anything with the program's pid, the pty's master `fd`, and the `terminal` and
`stream` of emulator.attach: the benchmark's Session, or Program here.
"""

import os
import select
import time

import emulator
import pty_program

CHUNK, PERIOD = 64, 0.064  # the slow line: 64 bytes every 64 ms, about 1000 B/s
QUIET = 0.6  # seconds without a byte on a line that says nothing more is coming
LIMIT = 30.0  # no drive waits longer than this for the line to fall quiet


class Program(pty_program.Program):
    """The program on a pty of 80 x 25 in `cwd`, with TERM and the UTF-8 locale of `env`."""

    def __init__(self, argv, cwd, env):
        self.terminal, stream = emulator.attach(80, 25)
        super().__init__(argv, cwd, env, stream=stream)


def answer_from_now_on(session, answers):
    """From now on the far end answers ESC [ c (with `answers`) as soon as it reads one: pyte
    makes the answer, and it goes back at once."""
    def reply(data):
        if answers:
            os.write(session.fd, data.encode())
    session.terminal.write_process_input = reply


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
        data = pty_program.receive(session.fd, quiet)
        if not data:
            break
        received += len(data)
        session.stream.feed(data)
    return received


def stop(session):
    """Ends the program at once and reaps it."""
    pty_program.kill_and_reap(session.pid)
    os.close(session.fd)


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
    requests_before = session.terminal.identification_requests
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
    requests = session.terminal.identification_requests
    return {"bytes": received, "right": right, "last_key": last_key, "final_at": final_at,
            "resumed": stopped_for, "requests": requests - requests_before,
            "timed_out": now > LIMIT}


def final_screen(start, down, count, wraps=None):
    """The screen a fast terminal shows after `count` Downs of the program `start()` starts: a
    program whose highlight wraps after `wraps` rows gets the Downs that count, one at a time,
    each read to the end of its update."""
    session = start()
    read_all(session)
    if wraps:
        for _ in range(count % wraps):
            os.write(session.fd, down)
            read_all(session, quiet=0.1)
    else:
        drive(session, [down] * count, rate=None, answers=True, expected=None,
              skip=lambda row, column: False)
    cells = screen_of(session)
    stop(session)
    return cells


def merged_update(start, down, count):
    """The bytes of one update from the first screen to the final one: the Downs in one write
    on a fast line."""
    session = start()
    read_all(session)
    os.write(session.fd, down * count)
    sent = read_all(session, quiet=0.3)
    stop(session)
    return sent


def run_case(start, keys, skip, **how):
    """drive() from the program's first screen, with a far end that answers (or not) from the
    start."""
    session = start()
    answer_from_now_on(session, how["answers"])
    read_all(session)
    result = drive(session, keys, skip=skip, **how)
    stop(session)
    return result
