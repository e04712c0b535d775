"""What the terminal sends beside keys, through a pseudo-terminal read by pyte: pastes the
terminal marks (bracketed paste), keys while the window is too small, the line feed of
alacritty's keypad Enter, and a resize while the program is suspended. Each check keeps every
byte the program wrote, for the sequences it must send, and pyte's screen, for what the user
sees.
"""

import os
import select
import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import emulator  # noqa: E402  (re-runs this script under /usr/bin/python3 for pyte)
import pty_program  # noqa: E402
import tmuxdrive as t  # noqa: E402

PASTE_ON, PASTE_OFF = b"\x1b[?2004h", b"\x1b[?2004l"
START, END = b"\x1b[200~", b"\x1b[201~"
ENTER_ALT, LEAVE_ALT = b"\x1b[?1049h", b"\x1b[?1049l"
F10, ESC = b"\x1b[21~", b"\x1b"


class Terminal(pty_program.Program):
    """A program on a pty of its own, its output fed to pyte and kept whole in `output`. What
    emulators put into the environment changes what the program sends: none of it reaches the
    program unless a check sets it."""

    def __init__(self, argv, cwd, term="xterm-256color", columns=80, rows=25, env=None):
        environment = pty_program.environment(
            pty_program.EMULATOR_MARKS + pty_program.USER_SETTINGS,
            {"TERM": term, "LANG": "C.UTF-8", **(env or {})}, drop_locale=True)
        self.screen, stream = emulator.attach(columns, rows)
        super().__init__(argv, cwd, environment, columns, rows, stream)

    def wait_for(self, predicate, what, timeout=10.0):
        deadline = time.time() + timeout
        while time.time() < deadline:
            if predicate():
                return
            if not self.pump(0.02):
                break
        t.expect(predicate(), "%s never came; the screen:\n%s" % (what, self.dump()))

    def send(self, data, piece=None):
        """Writes the bytes, in pieces of `piece` bytes with the output read between them."""
        piece = piece or len(data)
        for at in range(0, len(data), piece):
            os.write(self.fd, data[at:at + piece])
            self.pump(0.01)

    def resize(self, columns, rows):
        self.screen.resize(rows, columns)
        super().resize(columns, rows)

    def lines(self):
        return [line.rstrip() for line in self.screen.display]

    def text(self, column, row, width):
        return self.screen.display[row - 1][column - 1:column - 1 + width]

    def cursor_shown(self):
        return not self.screen.cursor.hidden

    def dump(self):
        return "\n".join("%2d|%s|" % (i + 1, line) for i, line in enumerate(self.screen.display))

    def wait_exit(self, timeout=5.0):
        status = super().wait_exit(timeout)
        t.expect(status is not None, "the program did not end:\n" + self.dump())
        return status


def editor(binary, cwd, name="PASTE", **kwargs):
    """The editor on a track file made before it starts, waited for until its first screen (the
    grid's keys, not a new file's notice) is shown."""
    if not os.path.exists(os.path.join(cwd, name + ".!01")):
        t.make_track_file(cwd, name + ".!01")
    term = Terminal([binary, name], cwd, **kwargs)
    term.wait_for(lambda: "Esc quit" in term.lines()[24] if len(term.lines()) > 24 else False,
                  "the first screen")
    return term


def cell(term, column, row):
    """The text a grid cell shows, without its shading."""
    first = {1: 11, 2: 32, 3: 73}[column]
    width = {1: 20, 2: 40, 3: 2}[column]
    return term.text(first, row + 7, width).rstrip("\u2591")


def pasted(text):
    return START + text + END


# TERM, whether the terminal is asked to mark pastes: by the entry's BE (xterm, st, mlterm,
# alacritty, tmux), by what is known of the emulator (urxvt's and kitty's entries lack it), and
# not at all where nothing says the terminal takes it.
PASTE_MARKING = [("xterm-256color", True), ("rxvt-unicode-256color", True),
                 ("xterm-kitty", True), ("tmux-256color", True), ("screen", False),
                 ("linux", False), ("vt100", False)]


def check_pastes_are_marked_where_the_terminal_takes_it(binary):
    """On at start, off again at exit, before the terminal's own screen comes back."""
    for term_name, marked in PASTE_MARKING:
        with t.Scratch() as cwd, editor(binary, cwd, term=term_name) as term:
            t.expect((PASTE_ON in term.output) == marked, "TERM=%s: pastes %s at start" %
                     (term_name, "not marked" if marked else "marked"))
            start = len(term.output)
            term.send(ESC)
            t.expect(term.wait_exit() == 0, "TERM=%s: Esc did not end with 0" % term_name)
            end = term.output[start:]
            if marked:
                off = end.find(PASTE_OFF)
                t.expect(0 <= off < end.find(LEAVE_ALT), "TERM=%s: pastes still marked after "
                         "the program: %r" % (term_name, end[-200:]))
            else:
                t.expect(PASTE_OFF not in end, "TERM=%s: %r at exit" % (term_name, PASTE_OFF))


def check_a_paste_in_the_grid_runs_nothing(binary):
    """Two lines pasted into the grid: the first goes into the highlighted cell as one change;
    nothing of the rest acts, not L, S, Esc, F10, Ctrl+C or Ctrl+Z. The marks may come cut in
    pieces. U takes the paste back whole."""
    for piece in (None, 3):
        with t.Scratch() as cwd, editor(binary, cwd, name="DEMO") as term:
            path = os.path.join(cwd, "DEMO.!01")
            before = t.read_file(path)
            term.send(pasted(b"line one\rline two\rLS\x1b\x03\x1a" + F10 + b"\x1b"), piece)
            term.wait_for(lambda: cell(term, 1, 1) == "line one", "the first line in the cell")
            term.settle()
            t.expect(term.status is None and os.waitpid(term.pid, os.WNOHANG) == (0, 0),
                     "the program ended or stopped after the paste")
            t.expect(sorted(os.listdir(cwd)) == ["DEMO.!01"], "files: %s" % os.listdir(cwd))
            t.expect(t.read_file(path) == before, "the paste saved the file")
            t.expect(term.lines()[24].startswith(" Quorvax v") and "*" in term.lines()[24][:16],
                     "no mark of the unsaved paste:\n" + term.dump())
            t.expect(not term.cursor_shown(), "the paste left the grid:\n" + term.dump())
            term.send(b"U")
            term.wait_for(lambda: cell(term, 1, 1) == "", "the paste undone in one step")
            term.send(b"\x1b")
            t.expect(term.wait_exit() == 0, "Esc after the paste did not end with 0")


def paste_at_prompt(term, key, prompt, text, column, shown):
    """Opens the prompt in the header with the key and pastes the text into it: what the prompt
    shows from the column on becomes `shown`, and the prompt stays open."""
    term.send(key)
    term.wait_for(lambda: term.cursor_shown() and term.screen.cursor.y == 1, prompt)
    term.send(pasted(text))
    term.wait_for(lambda: term.text(column, 2, len(shown)) == shown, "%r at %s" % (shown, prompt))
    term.settle(0.2)
    t.expect(term.cursor_shown(), "the pasted %r ended %s" % (text, prompt))


def check_a_paste_in_a_cell_and_at_the_prompts_is_typed(binary):
    """In a cell and at both prompts a paste types its printable characters at the cursor; its
    line breaks and Esc neither end the edit nor are stored, and the edit goes on."""
    with t.Scratch() as cwd, editor(binary, cwd, name="TYPED") as term:
        term.send(b"\r")
        term.wait_for(term.cursor_shown, "the cell editor")
        term.send(pasted(b"ab\rc\x1bd\ne"))
        term.wait_for(lambda: cell(term, 1, 1) == "abcde", "the paste typed into the cell")
        term.send(b"f" + F10)
        term.wait_for(lambda: not term.cursor_shown() and cell(term, 1, 1) == "abcdef",
                      "the cell kept after F10")
        paste_at_prompt(term, b"L", "the link prompt", b"2\r", 71, "12")
        t.expect(not os.path.exists(os.path.join(cwd, "TYPED.!12")), "link 12 opened too soon")
        term.send(b"\r")
        term.wait_for(lambda: os.path.exists(os.path.join(cwd, "TYPED.!12")), "link 12 opened")
        paste_at_prompt(term, b"\x1b[20~", "the name prompt", b"NEW\r\x1b", 21, "NEW")  # F9
        term.send(b"\x1b")  # Esc at the name prompt quits
        t.expect(term.wait_exit() == 0, "Esc at the name prompt did not end with 0")
        t.expect(not os.path.exists(os.path.join(cwd, "NEW.!01")), "the pasted name was opened")


def check_a_paste_of_a_mebibyte(binary):
    """1 MiB pasted into a cell and into the grid: each is taken whole, quickly, and drawn a few
    times, not once per character."""
    body = b"ab" + b"x" * (1 << 20) + b"y"
    for where, keys, shown in (("a cell", b"\r", "ab" + "x" * 17 + "y"),
                               ("the grid", b"", "ab" + "x" * 18)):
        with t.Scratch() as cwd, editor(binary, cwd, name="LARGE") as term:
            if keys:
                term.send(keys)
                term.wait_for(term.cursor_shown, "the cell editor")
            term.settle(0.2)
            written = len(term.output)
            started = time.monotonic()
            data, sent = pasted(body), 0
            while sent < len(data):
                if select.select([], [term.fd], [], 0.05)[1]:
                    sent += os.write(term.fd, data[sent:sent + 65536])
                term.pump(0)
            term.wait_for(lambda: cell(term, 1, 1) == shown, "the paste in %s" % where)
            took = time.monotonic() - started
            term.settle(0.2)
            t.expect(took < 5.0, "1 MiB pasted into %s took %.1f s" % (where, took))
            sequences = term.output[written:].count(b"\x1b[")
            t.expect(sequences < 400, "1 MiB pasted into %s: %d sequences drawn" %
                     (where, sequences))


def check_keys_while_too_small_do_nothing(binary):
    """In a window of 79 x 25 the notice shows, and S, Down, Esc and a paste do nothing, then or
    once the window is 80 x 25 again: the file is not saved, the program goes on, the highlight
    stays. The bell says the keys were dropped."""
    with t.Scratch() as cwd, editor(binary, cwd, name="SMALL") as term:
        path = os.path.join(cwd, "SMALL.!01")
        before = t.read_file(path)
        term.resize(79, 25)
        term.wait_for(lambda: "This window is 79 x 25." in term.lines(), "the notice")
        term.wait_for(lambda: "Until then keys do nothing; Ctrl+C quits." in term.lines(),
                      "the notice's line on keys")
        rung = len(term.output)
        term.send(b"S\x1b[B")
        term.send(b"\x1b")
        term.send(pasted(b"pasted\r"))
        term.settle()
        t.expect(b"\x07" in term.output[rung:], "no bell for the keys dropped")
        term.resize(80, 25)
        term.wait_for(lambda: "Esc quit" in term.lines()[24], "the screen back at 80 x 25")
        term.settle()
        t.expect(os.waitpid(term.pid, os.WNOHANG) == (0, 0), "the Esc pressed meanwhile quit")
        t.expect(t.read_file(path) == before, "the S pressed meanwhile saved")
        t.expect(cell(term, 1, 1) == "" and term.screen.buffer[7][10].bg == 1,  # red: highlighted
                 "the highlight moved or the paste went in:\n" + term.dump())
        term.send(b"\x1b")
        t.expect(term.wait_exit() == 0, "Esc after the notice did not end with 0")


def check_line_feed_is_enter(binary):
    """alacritty's keypad Enter sends LF: it opens the cell editor and is stored as a line
    break there, as Enter is."""
    with t.Scratch() as cwd, editor(binary, cwd, name="LF", term="alacritty") as term:
        term.send(b"\n")
        term.wait_for(term.cursor_shown, "the cell editor after LF")
        term.send(b"a\n" + F10)
        term.wait_for(lambda: not term.cursor_shown() and cell(term, 1, 1) == "a\u00ab",
                      "LF stored as the line break mark")


def check_a_resize_while_suspended_is_read_at_fg(binary):
    """Ctrl+Z under a shell, the window made 70 x 20 while the program is stopped (the shell gets
    that SIGWINCH, not the program), fg: the program finds the new size and shows the notice.
    Marked pastes go off with the terminal and come back with it."""
    with t.Scratch() as cwd, Terminal(["/bin/bash", "--norc", "--noprofile", "-i"], cwd,
                                      env={"PS1": "PROMPT$ ", "HISTFILE": "/dev/null"}) as term:
        term.wait_for(lambda: term.lines()[0].startswith("PROMPT$"), "the shell's prompt")
        t.make_track_file(cwd, "SUSPEND.!01")
        term.send(b"%s SUSPEND\r" % binary.encode())
        term.wait_for(lambda: len(term.lines()) > 24 and "Esc quit" in term.lines()[24],
                      "the first screen")
        stop = len(term.output)
        term.send(b"\x1a")
        term.wait_for(lambda: any("Stopped" in line for line in term.lines()), "the stop")
        gone = term.output[stop:]
        t.expect(0 <= gone.find(PASTE_OFF) < gone.find(LEAVE_ALT),
                 "pastes still marked while suspended: %r" % gone[:300])
        term.resize(70, 20)
        term.settle(0.2)
        back = len(term.output)
        term.send(b"fg\r")
        term.wait_for(lambda: "This window is 70 x 20." in term.lines(),
                      "the notice of the size set while suspended")
        again = term.output[back:]
        t.expect(again.find(ENTER_ALT) >= 0 and PASTE_ON in again[again.find(ENTER_ALT):],
                 "pastes not marked again after fg: %r" % again[:300])
        term.resize(80, 24)
        term.wait_for(lambda: len(term.lines()) == 24 and "Esc quit" in term.lines()[23],
                      "the screen at 80 x 24, the status line on row 24")
        term.send(b"\x1b")
        term.wait_for(lambda: any(line == "PROMPT$" for line in term.lines()[1:]),
                      "the shell after Esc")


if __name__ == "__main__":
    t.run_checks([check_pastes_are_marked_where_the_terminal_takes_it,
                  check_a_paste_in_the_grid_runs_nothing,
                  check_a_paste_in_a_cell_and_at_the_prompts_is_typed,
                  check_a_paste_of_a_mebibyte, check_keys_while_too_small_do_nothing,
                  check_line_feed_is_enter,
                  check_a_resize_while_suspended_is_read_at_fg])
