"""Cursor shapes and the bell as the terminal receives them, read byte for byte from a pty.

tmux cannot report a cursor style, so these checks run the program on a pty of their own and
look for the sequences it writes: DECSCUSR where the entry has Ss or the terminal is known to
take it, CSI ? n c on the Linux console, the entry's visible and very visible cursor elsewhere.
Each read waits for the bytes it expects (with a timeout); only the checks that nothing is sent
wait for a short silence.
"""

import os
import re
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import pty_program  # noqa: E402
import tmuxdrive as t  # noqa: E402

ENTER, INS, F10, ESC = b"\r", b"\x1b[2~", b"\x1b[21~", b"\x1b"
HIDE, SHOW = b"\x1b[?25l", b"\x1b[?25h"
LEAVE = b"\x1b[?1049l"  # the alternate screen left: the last thing the program sends
STATUS_LINE = pty_program.STATUS_LINE
SHADE = "\u2591".encode()
QUIET = 0.1  # seconds of silence that show nothing more is coming


class PtyRun(pty_program.Program):
    """The program on a pty of 80 x 25. What emulators and multiplexers put into the
    environment decides whether a terminal whose entry lacks Ss gets cursor shapes: none of it
    reaches the program unless a check sets it."""

    def __init__(self, binary, cwd, term, env=None, args=("SHAPES",)):
        environment = pty_program.environment(
            ("NO_COLOR",) + pty_program.EMULATOR_MARKS,
            {"TERM": term, "LANG": "C.UTF-8", "LC_ALL": "", **(env or {})})
        super().__init__([binary] + list(args), cwd, environment)

    def read(self, until=None, quiet=None, what="", timeout=5.0):
        """What the program writes: until `until` (bytes, a pattern, or a test of the bytes
        read) has arrived, or, to check that nothing more comes, until it has been quiet for
        `quiet` seconds. Waiting for `until` fails after the timeout."""
        if hasattr(until, "search"):
            until = until.search
        data = b""
        deadline = time.time() + timeout
        last = time.time()
        while time.time() < deadline:
            if until is not None and (until(data) if callable(until) else until in data):
                return data
            if quiet is not None and time.time() - last >= quiet:
                return data
            chunk = self.receive(0.02)
            if chunk is None:
                break
            if chunk:
                data += chunk
                last = time.time()
        if until is None:
            return data
        raise t.Failure("%s: %r did not come; got %r" % (what, until, data[-300:]))

    def key(self, data, until=None, what="", quiet=None):
        os.write(self.fd, data)
        return self.read(until=until, quiet=quiet, what=what)


def expect_no_style(data, what):
    match = re.search(rb"\x1b\[[0-9]* q", data)
    t.expect(match is None, "%s: %r" % (what, match and match.group(0)))


def check_decscusr(binary):
    """tmux-256color has Ss: a cell opens with the overwrite underline in its first frame,
    insert is a block, the prompts keep the terminal's own shape, the user's comes back."""
    for env in [{}, {"NO_COLOR": "1"}]:  # the monochrome shapes look the same
        with t.Scratch() as cwd, PtyRun(binary, cwd, "tmux-256color", env) as p:
            start = p.read(until=STATUS_LINE, what="the first screen")
            start += p.read(quiet=QUIET)
            t.expect(HIDE in start, "the cursor is not hidden on the grid")
            expect_no_style(start, "a cursor style at start")
            # One update opens the cell: its status line with the mode, the cursor, its shape.
            edit = p.key(ENTER, until=b"\x1b[3 q", what="the overwrite underline as the cell opens")
            t.expect(b"OVR" in edit and SHOW in edit, "the cell opened without its mode: %r" % edit)
            p.key(INS, until=b"\x1b[1 q", what="insert as a block")
            p.key(INS, until=b"\x1b[3 q", what="overwrite as an underline")
            p.key(F10, until=HIDE, what="hidden after the edit")
            p.key(b"L", until=b"\x1b[0 q", what="the prompt's standard shape after a style of ours")
            p.key(ESC, until=HIDE, what="hidden after the prompt")
            p.key(ENTER, until=b"\x1b[3 q", what="overwrite again in the next cell")
            p.key(INS, until=b"\x1b[1 q", what="insert as a block")
            p.key(F10, until=HIDE, what="hidden after the edit")
            end = p.key(ESC, until=LEAVE, what="the alternate screen left at exit")
            t.expect(b"\x1b[0 q" in end, "the user's shape is not given back at exit: %r" % end)
            t.expect(end.rfind(b"\x1b[0 q") < end.rfind(LEAVE),
                     "the shape is reset before the alternate screen is left")


INSERT, OVERWRITE, DEFAULT = b"\x1b[1 q", b"\x1b[3 q", b"\x1b[0 q"
STEADY_BLOCK = b"\x1b[2 q"  # what urxvt and mlterm had, where they do not say: their 0 blinks

# TERM, the environment, and, where the insert and overwrite shapes go out as DECSCUSR although
# the entry lacks Ss, the shape given back at exit (the terminal here never says which it had);
# None where no shape goes out.
SHAPES_WITHOUT_SS = [
    ("rxvt-unicode-256color", {}, STEADY_BLOCK),
    ("mlterm", {}, STEADY_BLOCK),
    ("xterm-kitty", {}, DEFAULT),
    ("konsole", {"KONSOLE_VERSION": "220401"}, DEFAULT),  # the entry's name alone says nothing
    ("Eterm", {"KITTY_WINDOW_ID": "1"}, DEFAULT),
    ("Eterm", {"VTE_VERSION": "7006"}, DEFAULT),
    ("Eterm", {"TERM_PROGRAM": "WezTerm"}, DEFAULT),
    ("screen", {"TMUX": "/tmp/tmux-0/default,1,0"}, DEFAULT),  # tmux passes it on
    ("rxvt-unicode-256color", {"TMUX": "/tmp/tmux-0/default,1,0"}, DEFAULT),  # tmux's own
    ("konsole", {}, None),
    ("Eterm", {"VTE_VERSION": "3405"}, None),  # older than DECSCUSR in VTE
    ("screen", {}, None),
    ("screen", {"KITTY_WINDOW_ID": "1"}, None),  # GNU screen inside kitty
    ("vt100", {"XTERM_VERSION": "XTerm(379)"}, None),
    ("rxvt-unicode-256color", {"STY": "1234.pts-1.host"}, None),
]


def check_shapes_where_the_entry_lacks_ss(binary):
    for term, env, given_back in SHAPES_WITHOUT_SS:
        styled = given_back is not None
        what = "TERM=%s %s" % (term, " ".join("%s=%s" % kv for kv in env.items()))
        with t.Scratch() as cwd, PtyRun(binary, cwd, term, env) as p:
            sent = p.read(until=STATUS_LINE, what="%s: the first screen" % what)
            if styled:
                sent += p.key(ENTER, until=OVERWRITE, what="%s: overwrite as the cell opens" % what)
                sent += p.key(INS, until=INSERT, what="%s: insert as a block" % what)
                sent += p.key(INS, until=OVERWRITE, what="%s: overwrite as an underline" % what)
            else:
                sent += p.key(ENTER, quiet=QUIET)
                sent += p.key(INS, quiet=QUIET) + p.key(INS, quiet=QUIET)
            sent += p.key(F10, quiet=QUIET)
            end = p.key(ESC, quiet=1.0)  # to the end of the output, when the program has ended
            if styled:
                t.expect(given_back in end, "%s: %r is not back at exit: %r" %
                         (what, given_back, end[-200:]))
            else:
                expect_no_style(sent + end, what + ": a cursor style")


REPEAT = re.compile(rb"\x1b\[[0-9]+b")


def check_repeats_by_environment(binary):
    """xterm-256color has rep: a run of one glyph goes out as the glyph and a repeat, inside
    tmux only for one-byte glyphs, and not at all when the user turns repeats off or urxvt
    (which repeats nothing) runs the program."""
    for env, repeats in [({}, "all"), ({"TMUX": "/tmp/tmux-0/default,1,0"}, "one-byte"),
                         ({"QUORVAX_NO_REPEAT": "1"}, "none"), ({"COLORTERM": "rxvt-xpm"}, "none")]:
        with t.Scratch() as cwd, PtyRun(binary, cwd, "xterm-256color", env) as p:
            first = p.read(until=STATUS_LINE, what="%r: the first screen" % env)
            first += p.read(quiet=QUIET)
            after = [first[m.start() - 1] for m in REPEAT.finditer(first)]
            multibyte = [b for b in after if b >= 0x80]
            if repeats == "none":
                t.expect(not after, "%r: %d repeats" % (env, len(after)))
            elif repeats == "one-byte":
                t.expect(after and not multibyte, "%r: %d repeats, %d after a glyph of more than "
                         "one byte" % (env, len(after), len(multibyte)))
            else:
                t.expect(multibyte, "%r: no repeat of a glyph of more than one byte" % env)


def check_erases_where_there_is_no_repeat(binary):
    """st-256color has ech and bce but no rep: runs of blanks go out as erases."""
    for term, erases in [("st-256color", True), ("screen", False)]:
        with t.Scratch() as cwd, PtyRun(binary, cwd, term) as p:
            first = p.read(until=STATUS_LINE, what="TERM=%s: the first screen" % term)
            first += p.read(quiet=QUIET)
            found = re.search(rb"\x1b\[[0-9]+X", first) is not None
            t.expect(found == erases, "TERM=%s: erases %s" % (term, "missing" if erases else
                                                              "sent"))


SGR_OR_ERASE = re.compile(rb"\x1b\[([0-9;:]*)([mX])")


def erases_in_a_background(data):
    """The erases (ECH) sent while a background colour is set, following the SGR sequences."""
    background, found = None, 0
    for match in SGR_OR_ERASE.finditer(data):
        if match.group(2) == b"X":
            found += background is not None
            continue
        numbers = [int(n) if n else 0 for n in match.group(1).replace(b":", b";").split(b";")]
        i = 0
        while i < len(numbers):
            n = numbers[i]
            if n in (0, 49):
                background = None
            elif 40 <= n <= 47 or 100 <= n <= 107:
                background = n
            elif n in (38, 48):
                if n == 48:
                    background = n
                i += 2 if i + 1 < len(numbers) and numbers[i + 1] == 5 else 4
            i += 1
    return found


def check_no_erase_in_a_background_without_bce(binary):
    """An erase takes the current background only where the entry has bce: without it no ECH
    goes out while a background colour is set (the cells are written instead), with it they do.
    pyte erases in the current background whatever the entry says, so the bytes are checked."""
    nobce = "qv-nobce|rxvt-unicode without back-colour erase,\n\tbce@, use=rxvt-unicode-256color,"
    with t.Scratch() as cwd:
        terminfo = os.path.join(cwd, "terminfo")
        compile_entry(nobce, terminfo)
        for term, erases in [("rxvt-unicode-256color", True), ("qv-nobce", False)]:
            with PtyRun(binary, cwd, term, {"TERMINFO": terminfo}) as p:
                sent = p.read(until=STATUS_LINE, what="TERM=%s: the first screen" % term)
                sent += p.read(quiet=QUIET)
                sent += p.key(b"\x1b[B", quiet=QUIET) + p.key(ENTER, quiet=QUIET)
                sent += p.key(b"\x1b[20~", quiet=QUIET)
                found = erases_in_a_background(sent)
                t.expect((found > 0) == erases, "TERM=%s: %d erases while a background is set" %
                         (term, found))


def check_repeats_inside_tmux(binary):
    """Inside real tmux, which repeats only one-byte characters, xterm-256color with repeats
    shows the same screens as with repeats turned off, in UTF-8 and without it."""
    clock_rows = (1, 2)  # today's date and the clock may differ between the two runs
    with t.Scratch() as cwd:
        t.make_track_file(cwd, "INTMUX.!01")  # there for both runs: the same first screen
        for lang in ("C.UTF-8", "C"):
            screens = []
            for env in ({}, {"QUORVAX_NO_REPEAT": "1"}):
                env = dict(env, LANG=lang)
                with t.Session(binary, ["INTMUX"], term="xterm-256color", env=env,
                               cwd=cwd) as session:
                    t.wait_grid(session)
                    session.keys("Down")
                    t.wait_highlight(session, 1, 2)
                    session.wait_stable()
                    screens.append([[shown(cell) for cell in row]
                                    for i, row in enumerate(session.cells())
                                    if i not in clock_rows])
            for row, (a, b) in enumerate(zip(*screens)):
                t.expect(a == b, "LANG=%s, row %d: %r with repeats, %r without" %
                         (lang, row + 1, a, b))


def shown(cell):
    """What a cell shows: a blank's foreground and bold show nothing (tmux's erase leaves the
    terminal's default foreground, a written blank the pen's)."""
    blank = cell.glyph == " " and not cell.reverse
    return (cell.glyph, cell.bg, cell.reverse, cell.line_drawing,
            None if blank else (cell.fg, cell.bold))


# Entries built on vt100 (which pads its moves, attributes and clear with $<n> delays, and has
# xon), each with the NUL bytes its first screen and a grid move must carry on the pty's line
# of 38400 bit/s: none where the delays are only advisory, the delays where they are kept.
PADDED_ENTRIES = [
    ("vt100", None, False),
    ("qv-no-xon", "qv-no-xon|no flow control, pads from 9600 bit/s,\n\txon@, pb#9600, use=vt100,",
     True),
    ("qv-fast-pb", "qv-fast-pb|no flow control, pads from 115200 bit/s,\n\txon@, pb#115200, "
     "use=vt100,", False),
    ("qv-no-pb", "qv-no-pb|no flow control, no pb,\n\txon@, use=vt100,", False),
]
# A mandatory delay pads even with xon: 20 ms at 38400 bit/s, nine bits a byte, are 85 bytes.
MANDATORY = "qv-mandatory|a mandatory delay after clear,\n\tclear=\\E[H\\E[J$<20/>, use=vt100,"


def first_screen_and_a_move(binary, cwd, term, terminfo):
    with PtyRun(binary, cwd, term, {"TERMINFO": terminfo}) as p:
        first = p.read(until=STATUS_LINE, what="TERM=%s: the first screen" % term)
        first += p.read(quiet=QUIET)
        move = p.key(b"\x1bOB", quiet=QUIET)
        t.expect(len(move) > 20, "TERM=%s: no grid move: %r" % (term, move))
        return first, move


def check_padding_only_where_the_entry_needs_it(binary):
    with t.Scratch() as cwd:
        terminfo = os.path.join(cwd, "terminfo")
        for _, source, _ in PADDED_ENTRIES + [(None, MANDATORY, None)]:
            if source:
                compile_entry(source, terminfo)
        for term, _, padded in PADDED_ENTRIES:
            first, move = first_screen_and_a_move(binary, cwd, term, terminfo)
            for what, data in (("the first screen", first), ("a grid move", move)):
                nuls = data.count(b"\0")
                t.expect((nuls > 0) == padded, "TERM=%s: %s carries %d NUL bytes" %
                         (term, what, nuls))
        first, move = first_screen_and_a_move(binary, cwd, "qv-mandatory", terminfo)
        t.expect(first.count(b"\0") == 85 and b"\x1b[J" + b"\0" * 85 in first,
                 "the mandatory delay: %d NUL bytes" % first.count(b"\0"))
        t.expect(b"\0" not in move, "a grid move pads with xon: %r" % move)


def compile_entry(source, terminfo):
    path = os.path.join(os.path.dirname(terminfo), "entry.src")
    with open(path, "w") as f:
        f.write(source + "\n")
    result = subprocess.run(["tic", "-x", "-o", terminfo, path], capture_output=True, text=True)
    t.expect(result.returncode == 0, "tic: %s" % result.stderr)


def check_break_with_styled_cursor(binary):
    """Ctrl+C while the insert block shows: the default style is still given back."""
    for term, block, default in [("tmux-256color", b"\x1b[1 q", b"\x1b[0 q"),
                                 ("linux", b"\x1b[?6c", b"\x1b[?0c")]:
        with t.Scratch() as cwd, PtyRun(binary, cwd, term) as p:
            p.read(until=STATUS_LINE, what="%s: the first screen" % term)
            p.key(ENTER, until=SHOW, what="%s: the cell editor" % term)
            p.key(INS, until=block, what="%s: insert as a block" % term)
            end = p.key(b"\x03", until=b"^C", what="%s: ^C after Ctrl+C" % term)
            t.expect(default in end, "%s: no default cursor after Ctrl+C: %r" % (term, end))


def check_exit_without_style(binary):
    """A run that never styled the cursor leaves the user's shape alone: the link prompt shows
    the terminal's own cursor."""
    with t.Scratch() as cwd, PtyRun(binary, cwd, "xterm-256color") as p:
        p.read(until=STATUS_LINE, what="the first screen")
        prompt = p.key(b"L", until=SHOW, what="the link prompt")
        p.key(ESC, until=HIDE, what="hidden after the prompt")
        end = p.key(ESC, until=LEAVE, what="the alternate screen left at exit")
        end = prompt + end
        end += p.read(quiet=QUIET)
        expect_no_style(end, "a cursor style sent at exit")
        t.expect(SHOW in end, "the cursor is not visible at exit: %r" % end)


def check_linux_console(binary):
    with t.Scratch() as cwd, PtyRun(binary, cwd, "linux") as p:
        p.read(until=STATUS_LINE, what="the first screen")
        p.key(ENTER, until=SHOW, what="the cell editor")
        p.key(INS, until=b"\x1b[?6c", what="insert as a full block")
        p.key(INS, until=b"\x1b[?2c", what="overwrite as an underline")
        p.key(F10, until=HIDE, what="hidden after the edit")
        # No alternate screen: the screen is cleared for the shell, after the cursor's reset.
        end = p.key(ESC, until=b"\x1b[H\x1b[J", what="the screen cleared at exit")
        t.expect(b"\x1b[?0c" in end, "the console's cursor is not back at exit: %r" % end)


def check_without_style_sequence(binary):
    """screen has no Ss: insert is the very visible cursor, overwrite the normal one."""
    with t.Scratch() as cwd, PtyRun(binary, cwd, "screen") as p:
        p.read(until=STATUS_LINE, what="the first screen")
        p.key(ENTER, until=SHOW, what="the cell editor")
        p.key(INS, until=b"\x1b[34l", what="insert as the very visible cursor")
        p.key(INS, until=b"\x1b[34h\x1b[?25h", what="overwrite as the normal cursor")


def check_bell(binary):
    """Backspace in an empty cell sounds the bell once, and so does a character beyond ASCII;
    moving over the grid does not."""
    with t.Scratch() as cwd, PtyRun(binary, cwd, "tmux-256color") as p:
        start = p.read(until=STATUS_LINE, what="the first screen") + p.read(quiet=QUIET)
        t.expect(b"\x07" not in start, "a bell at start")
        moved = p.key(b"\x1b[B", until=lambda data: data.count(SHADE) >= 40, what="Down")
        moved += p.key(ENTER, until=SHOW, what="the cell editor") + p.read(quiet=QUIET)
        t.expect(b"\x07" not in moved, "a bell without a refusal")
        for what in ("a refused Backspace", "the second refusal"):
            rung = p.key(b"\x7f", until=b"\x07", what="the bell for " + what)
            rung += p.read(quiet=QUIET)
            t.expect(rung.count(b"\x07") == 1, "more than one bell for %s" % what)
        # A character beyond ASCII is not typed: one bell each, and the glyph is not drawn.
        for character in ("\u00e9", "\u00ab", "\u20ac"):
            rung = p.key(character.encode(), until=b"\x07", what="the bell for " + character)
            rung += p.read(quiet=QUIET)
            t.expect(rung.count(b"\x07") == 1 and character.encode() not in rung,
                     "%s: %r" % (character, rung))
        typed = p.key(b"a", until=b"a", what="a typed letter") + p.read(quiet=QUIET)
        typed += p.key(b"\x7f", until=SHADE, what="Backspace after it") + p.read(quiet=QUIET)
        t.expect(b"\x07" not in typed, "a bell for a Backspace that worked")


def check_bell_in_view_mode(binary):
    """In view mode S sounds the bell, and so does F10, although the program ends right after."""
    with t.Scratch() as cwd:
        with open(os.path.join(cwd, "SHAPES.!01"), "wb") as f:
            f.write(bytes(976))
        with PtyRun(binary, cwd, "tmux-256color", args=["--view", "SHAPES"]) as p:
            p.read(until=STATUS_LINE, what="the first screen")
            p.read(quiet=QUIET)
            rung = p.key(b"S", until=b"\x07", what="the bell for S") + p.read(quiet=QUIET)
            t.expect(rung.count(b"\x07") == 1, "more than one bell for S")
            ended = p.key(F10, what="the end after F10")
            t.expect(LEAVE in ended and ended.count(b"\x07") == 1,
                     "F10: no bell, or more than one, before the end: %r" % ended[-100:])


def check_grid_move_is_light(binary):
    """A grid move sends only the two changed cells: no attribute reset, no clear, a few bytes.
    xterm-256color has rep, so each cell's shade is one glyph and a repeat."""
    track, reply = SHADE + b"\x1b[19b", SHADE + b"\x1b[39b"  # an empty cell of 20 and of 40
    with t.Scratch() as cwd:
        t.make_track_file(cwd, "SHAPES.!01")  # there already: the first key ends no notice
        with PtyRun(binary, cwd, "xterm-256color") as p:
            p.read(until=STATUS_LINE, what="the first screen")
            p.read(quiet=QUIET)
            for name, key, cells in [("Right", b"\x1bOC", [track, reply]),
                                     ("Down", b"\x1bOB", [reply, reply]),
                                     ("Left", b"\x1bOD", [track, reply])]:
                def both_drawn(data, cells=cells):
                    at = 0
                    for cell in cells:
                        at = data.find(cell, at)
                        if at < 0:
                            return False
                        at += len(cell)
                    return True
                sent = p.key(key, until=both_drawn, what="%s: both cells drawn again" % name)
                sent += p.read(quiet=QUIET)
                for reset in [b"\x1b[m", b"\x1b[0m", b"\x1b(B", b"\x1b[2J", b"\x1b[J"]:
                    t.expect(reset not in sent, "%s sent %r: %r" % (name, reset, sent))
                # Two cells: a move, their colours and a glyph and its repeat each.
                t.expect(len(sent) < 80, "%s sent %d bytes: %r" % (name, len(sent), sent))


def check_suspend_key_gives_back_the_cursor_style(binary):
    """The suspend key in the cell editor: the terminal's own cursor style goes back with the
    terminal, and the editor's block comes back with the screen. (The pty's process group has
    no shell to stop it for, so the program takes the terminal again at once.)"""
    with t.Scratch() as cwd, PtyRun(binary, cwd, "tmux-256color") as p:
        p.read(until=STATUS_LINE, what="the first screen")
        p.key(ENTER, until=SHOW, what="the cell editor")
        p.key(INS, until=b"\x1b[1 q", what="insert as a block")
        sent = p.key(b"\x1a", until=lambda data: b"\x1b[1 q" in data[data.find(LEAVE):],
                     what="the block again after the suspend key")
        left = sent.find(LEAVE)
        t.expect(left >= 0 and b"\x1b[0 q" in sent[:left],
                 "the style was not given back before the terminal: %r" % sent[:300])
        t.expect(b"\x1b[?1049h" in sent[left:], "the alternate screen was not taken again")


if __name__ == "__main__":
    t.run_checks([check_bell, check_bell_in_view_mode, check_decscusr,
                  check_shapes_where_the_entry_lacks_ss, check_break_with_styled_cursor,
                  check_exit_without_style, check_linux_console, check_without_style_sequence,
                  check_grid_move_is_light, check_repeats_by_environment,
                  check_erases_where_there_is_no_repeat,
                  check_no_erase_in_a_background_without_bce, check_repeats_inside_tmux,
                  check_padding_only_where_the_entry_needs_it,
                  check_suspend_key_gives_back_the_cursor_style])
