"""The terminal's answers and the screen's pace, with the test as the terminal at the far end of
a pty: what it answers to the program's requests for its identification (ESC [ c) and its cursor
style (DECRQSS), when, and in how many pieces; and how fast it reads.

  - An answer never reaches the editor as a key: whole, split across reads (also past the Esc
    delay), several in one read among keys, late, or unasked.
  - On a slow line the screen keeps up with the keys; a terminal that never answers is drawn
    as if nobody asked; one whose answer is late waits no longer than the answer wait.
  - A key costs one wait, one read and one write.
  - The user's cursor style comes back at exit, at suspend and as the standard look, also when
    the exit has to wait for the terminal's answer.
"""

import os
import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import pty_program  # noqa: E402
import slow_line  # noqa: E402
import tmuxdrive as t  # noqa: E402

REQUEST = b"\x1b[c"  # the identification request (u9 of xterm-256color)
STYLE_REQUEST = b"\x1bP$q q\x1b\\"
ANSWER = b"\x1b[?6c"
ANSWER_WAIT = 0.5  # seconds the program waits for an answer (doc/terminal.md)
DOWN, ENTER, INS, F9, F10 = b"\x1bOB", b"\r", b"\x1b[2~", b"\x1b[20~", b"\x1b[21~"
LEAVE = b"\x1b[?1049l"
SHADE = "\u2591"
CELL_ROW, CELL_COLUMN = 8, 11  # the Track String of row 1, 1-based


def environment(extra=None):
    return pty_program.environment(
        pty_program.EMULATOR_MARKS + pty_program.USER_SETTINGS,
        {"TERM": "xterm-256color", "LANG": "C.UTF-8", "LC_ALL": "C.UTF-8", **(extra or {})})


class FarEnd:
    """The program on a pty, and the test as its terminal: every byte the program writes is
    kept (with its time) and followed with the project's emulator; nothing is answered unless
    the test says so."""

    def __init__(self, binary, cwd, name="ANSWERS", env=None, wrapper=()):
        # A file made before the start, so that the first screen is the grid's keys and not a
        # new file's notice.
        if not os.path.exists(os.path.join(cwd, name + ".!01")):
            t.make_track_file(cwd, name + ".!01")
        self.program = slow_line.Program(list(wrapper) + [binary, name], cwd, environment(env))
        self.output = b""
        self.arrivals = []  # (time, length of the output after the bytes that came then)

    def pump(self, wait):
        """Reads what came within `wait` seconds; False when nothing did."""
        data = self.program.receive(wait)
        if not data:
            return False
        self.output += data
        self.arrivals.append((time.monotonic(), len(self.output)))
        self.program.stream.feed(data)
        return True

    def wait_for(self, test, what, timeout=5.0):
        deadline = time.monotonic() + timeout
        while not test():
            if time.monotonic() > deadline:
                raise t.Failure("%s never came: %r" % (what, self.output[-200:]))
            self.pump(0.02)

    def settle(self, quiet=0.2):
        while self.pump(quiet):
            pass

    def requests(self):
        return self.output.count(REQUEST)

    def send(self, data):
        os.write(self.program.fd, data)

    def answer_requests(self, answered):
        """Answers the requests not answered yet; returns how many are answered now."""
        for _ in range(self.requests() - answered):
            self.send(ANSWER)
        return self.requests()

    def cell(self):
        row = self.program.terminal.display[CELL_ROW - 1]
        return row[CELL_COLUMN - 1:CELL_COLUMN + 19].rstrip(SHADE)

    def close(self):
        self.program.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False


def open_cell_editor(far, style_answer=None, answer=True):
    """The first screen, its request answered, then the cell editor on the empty first cell.
    The editor's first frame shows the overwrite shape, the program's first style of its own,
    so the style request and an identification request go out before it; with answer, the far
    end answers the style (style_answer, or not at all) and the identification after it."""
    far.wait_for(lambda: b"Esc quit" in far.output and far.requests() == 1, "the first screen")
    answered = far.answer_requests(0)
    far.settle()
    far.send(ENTER)
    far.wait_for(lambda: not far.program.terminal.cursor.hidden, "the cell editor")
    t.expect(STYLE_REQUEST in far.output, "no style request before the first style")
    if answer:
        if style_answer:
            far.send(style_answer)
        far.answer_requests(answered)
    far.settle()


ANSWERS_AMONG_KEYS = [
    ("a whole identification", [b"\x1b[?64;1;2;6;9;15;16;17;18;21;22;28ca"], "a"),
    ("split in its parameters", [b"\x1b[?6", b"2;cb"], "b"),
    ("several in one read, among keys", [b"c\x1b[?1;2c\x1b[?6cd"], "cd"),
    ("a cursor style", [b"\x1bP1$r2 q\x1b\\e"], "e"),
    ("a refused request", [b"\x1bP0$r\x1b\\f"], "f"),
    ("a cursor style in three pieces", [b"\x1bP1$r2", b" q\x1b", b"\\g"], "g"),
    ("secondary attributes, never asked for", [b"\x1b[>41;380;0ch"], "h"),
    ("Alt+P, which no answer follows", [b"\x1bP", b"i"], "i"),
    # Esc with an answer right behind it: Esc is stored as its glyph, the answer dropped.
    ("Esc, and an answer behind it", [b"\x1b\x1b[?6c", b"j"], "\u2190j"),
    ("Esc, and a split answer behind it", [b"\x1b\x1b[?6", b"c", b"k"], "\u2190k"),
]


def check_answers_never_become_keys(binary):
    """Each way an answer arrives leaves only the typed letters in the cell."""
    with t.Scratch() as cwd, FarEnd(binary, cwd) as far:
        open_cell_editor(far)
        typed = ""
        for what, pieces, letters in ANSWERS_AMONG_KEYS:
            for i, piece in enumerate(pieces):
                if i:
                    time.sleep(0.1)
                far.send(piece)
            typed += letters
            far.wait_for(lambda: far.cell() == typed or len(far.cell()) > len(typed),
                         "%s: the letters after it" % what)
            far.settle(0.1)
            t.expect(far.cell() == typed, "%s: the cell shows %r, not %r" %
                     (what, far.cell(), typed))


def check_awaited_answers(binary):
    """While an answer is awaited, an ESC [ that stops past the Esc delay is its start, and the
    screen waits for it; an answer later than the wait does not hold the screen longer than
    the wait, and is taken out when it comes."""
    with t.Scratch() as cwd, FarEnd(binary, cwd) as far:
        open_cell_editor(far)
        # Two updates close together: the second waits for the answer to a request.
        far.send(b"j")
        far.wait_for(lambda: far.cell() == "j", "j")
        base = far.requests()
        far.send(b"k")
        far.wait_for(lambda: far.requests() == base + 1, "the request before the second update")
        far.settle(0.1)
        t.expect(far.cell() == "j", "k was drawn before the answer came: %r" % far.cell())
        far.send(b"\x1b[")
        time.sleep(0.1)
        far.send(b"?6c")
        far.wait_for(lambda: far.cell().startswith("jk"), "k after the answer")
        answered = far.answer_requests(base + 1)
        far.settle()
        t.expect(far.cell() == "jk", "the split answer was typed: %r" % far.cell())
        # An answer that never comes in time: the held update goes out after the wait.
        far.send(b"l")
        far.wait_for(lambda: far.cell() == "jkl", "l")
        asked = time.monotonic()
        far.send(b"m")
        far.wait_for(lambda: far.requests() > answered, "the next request")
        far.wait_for(lambda: far.cell() == "jklm", "m, though the answer is late", timeout=2.0)
        held = time.monotonic() - asked
        t.expect(ANSWER_WAIT - 0.1 < held < ANSWER_WAIT + 0.3,
                 "m waited %.2f s for the answer, the wait is %.1f s" % (held, ANSWER_WAIT))
        far.answer_requests(answered)
        far.send(b"n")
        far.wait_for(lambda: len(far.cell()) >= 5, "n after the late answers")
        far.settle()
        t.expect(far.cell() == "jklmn", "the late answers were typed: %r" % far.cell())


def check_slow_line(binary):
    """45 Downs 1 ms apart to a terminal that takes 64 bytes every 64 ms: at most 3 times the
    bytes of one update to the final screen, and the final screen right; with the terminal
    stopped while 600 Downs come, the final screen within half a second of its reading again;
    a terminal that never answers gets every update at once, and no request after the first."""
    with t.Scratch() as cwd:
        def start():
            return slow_line.Program([binary, "SLOW"], cwd, environment())
        skip = lambda row, column: row in (1, 2)  # noqa: E731  (the date and the clock)
        end = slow_line.final_screen(start, DOWN, 45, wraps=16)
        merged = slow_line.merged_update(start, DOWN, 45)
        slow = slow_line.run_case(start, [DOWN] * 45, skip, rate=slow_line.CHUNK, answers=True,
                                  expected=end, gap=0.001)
        t.expect(slow["right"] and slow["bytes"] <= 3 * merged,
                 "45 Downs: %d bytes against %d for one update, screen %s" % (
                     slow["bytes"], merged, "right" if slow["right"] else "WRONG"))
        end = slow_line.final_screen(start, DOWN, 600, wraps=16)
        stopped = slow_line.run_case(start, [DOWN] * 600, skip, rate=slow_line.CHUNK,
                                     answers=True, expected=end, gap=0.001, stopped_for=1.0)
        t.expect(stopped["right"] and stopped["final_at"] is not None and
                 stopped["final_at"] - stopped["resumed"] <= 0.5,
                 "600 Downs while stopped: %r" % stopped)
        mute = slow_line.run_case(start, [DOWN] * 45, skip, rate=None, answers=False,
                                  expected=slow_line.final_screen(start, DOWN, 45, wraps=16),
                                  gap=0.001)
        t.expect(mute["right"] and mute["requests"] == 0 and
                 mute["final_at"] - mute["last_key"] < 0.2,
                 "a terminal that never answers: %r" % mute)


def calls_per_key(trace):
    """From strace's log, the calls made from each key's read up to the next key's read: a list
    of (ppoll, read, write) counts."""
    keys, current = [], None
    for line in open(trace):
        name = line.split("(", 1)[0].strip()
        if name == "read" and line.startswith("read(0") and '"\\33OB"' in line:
            if current:
                keys.append(tuple(current))
            current = [0, 1, 0]
        elif current is not None and name == "ppoll":
            current[0] += 1
        elif current is not None and name == "read" and line.startswith("read(0"):
            current[1] += 1
        elif current is not None and name == "write" and line.startswith("write(1"):
            current[2] += 1
    return keys


def check_one_wait_one_read_one_write_per_key(binary):
    """A single key, on a terminal that answers and on one that never does, costs one ppoll
    (which waited for it), one read and one write of its update."""
    if not t.strace_usable():
        print("skipped: strace (Debian package strace) is not installed or may not trace here")
        return
    for answers in (True, False):
        with t.Scratch() as cwd:
            trace = os.path.join(cwd, "trace")
            wrapper = ["/usr/bin/strace", "-o", trace, "-e", "trace=ppoll,read,write"]
            far = FarEnd(binary, cwd, "KEYS", wrapper=wrapper)
            far.wait_for(lambda: b"Esc quit" in far.output, "the first screen")
            if answers:
                far.answer_requests(0)
            far.settle()
            for _ in range(8):
                far.send(DOWN)
                far.settle(0.15)
            far.send(b"\x1b")
            far.wait_for(lambda: LEAVE in far.output, "the end")
            os.waitpid(far.program.pid, 0)
            os.close(far.program.fd)
            keys = calls_per_key(trace)
            t.expect(len(keys) == 7 and all(k == (1, 1, 1) for k in keys),
                     "answers %s: (ppoll, read, write) per key %r" % (answers, keys))


STEADY_UNDERLINE = b"\x1bP1$r4 q\x1b\\"
REFUSED = b"\x1bP0$r\x1b\\"

# What the terminal answers to the style request (None: nothing), the environment, and the
# style given back at exit, at suspend and for the standard look.
STYLES_GIVEN_BACK = [
    (STEADY_UNDERLINE, {}, b"\x1b[4 q"),
    (REFUSED, {}, b"\x1b[0 q"),
    (None, {}, b"\x1b[0 q"),
    (None, {"COLORTERM": "rxvt-xpm"}, b"\x1b[2 q"),  # urxvt, whose 0 blinks
    (STEADY_UNDERLINE, {"COLORTERM": "rxvt-xpm"}, b"\x1b[4 q"),  # what it says comes first
]


def check_cursor_style_given_back(binary):
    for style_answer, env, given_back in STYLES_GIVEN_BACK:
        what = "style answer %r, %r" % (style_answer, env)
        with t.Scratch() as cwd, FarEnd(binary, cwd, env=env) as far:
            open_cell_editor(far, style_answer)
            far.send(INS)
            far.wait_for(lambda: b"\x1b[1 q" in far.output[-80:], "the insert block")
            far.settle()
            at = len(far.output)
            far.send(b"\x1a")  # suspend: with no shell to stop for, the program goes on at once
            far.wait_for(lambda: b"\x1b[1 q" in far.output[at:], "the block after the suspend")
            left = far.output.find(LEAVE, at)
            t.expect(left >= 0 and given_back in far.output[at:left],
                     "%s: %r not given back at suspend: %r" % (what, given_back,
                                                               far.output[at:at + 120]))
            far.settle()
            at = len(far.output)
            far.send(b"\x03")
            far.wait_for(lambda: LEAVE in far.output[at:], "the end after Ctrl+C")
            t.expect(given_back in far.output[at:], "%s: %r not given back at exit: %r" % (
                what, given_back, far.output[at:]))


def check_exit_waits_for_answers(binary):
    """Ctrl+C right after the first style of ours (the cell editor's first frame): the terminal
    is given back only once the answers are in (so the shell never reads them), with the style
    the late answer named; a terminal that leaves them unanswered holds the exit no longer than
    the answer wait."""
    for late in (0.2, None):
        with t.Scratch() as cwd, FarEnd(binary, cwd) as far:
            answered = 1  # the first screen's request, which open_cell_editor answers
            open_cell_editor(far, answer=False)
            asked = time.monotonic()
            far.send(b"\x03")
            if late:
                time.sleep(late)
                far.send(STEADY_UNDERLINE)
                far.answer_requests(answered)
                answered_at = time.monotonic()
            far.wait_for(lambda: LEAVE in far.output, "the end", timeout=2.0)
            left = next(when for when, length in far.arrivals
                        if LEAVE in far.output[:length])
            if late:
                t.expect(left >= answered_at and b"\x1b[4 q" in far.output,
                         "the terminal was given back before its late answer: %r" %
                         far.output[-120:])
            else:
                t.expect(left - asked < ANSWER_WAIT + 0.2 and b"\x1b[0 q" in far.output,
                         "unanswered: given back after %.2f s: %r" % (left - asked,
                                                                     far.output[-120:]))


if __name__ == "__main__":
    t.run_checks([check_answers_never_become_keys, check_awaited_answers, check_slow_line,
                  check_one_wait_one_read_one_write_per_key, check_cursor_style_given_back,
                  check_exit_waits_for_answers])
