"""Window sizes: too small at start, one row short, larger, and resizes while running."""

import os
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import tmuxdrive as t  # noqa: E402


def styled(s):
    """The pane as rows of (glyph, foreground, background) for a comparison of looks."""
    return [[(c.glyph, t.foreground(c), c.bg) for c in row] for row in s.cells()]


def check_too_small_at_start(binary):
    with t.Scratch() as cwd, t.Session(binary, ["SMALL"], width=60, height=20, cwd=cwd) as s:
        status = s.exit_status()
        t.expect(status == 1, "exit status %d in 60 x 20" % status)
        text = "\n".join(s.lines())
        t.expect("60 x 20" in text and "80 x 24" in text,
                 "the message does not name both sizes:\n" + s.dump())
        t.expect(os.listdir(cwd) == [], "files were created: %s" % os.listdir(cwd))


def check_one_row_short(binary):
    """80 x 24: rows 1-23 exactly as on 80 x 25, and row 24 the status line in place of the
    table's bottom border, so its keys, the unsaved mark, "Saved", the link prompt's warning and
    the help's page keys show; 80 x 25 after a grow."""
    for attempt in range(3):  # the clock may turn a minute between the two screens
        with t.Scratch() as cwd:
            t.make_track_file(cwd, "SHORT.!01")  # both start on the same file; neither makes it
            with t.Session(binary, ["SHORT"], cwd=cwd) as full, \
                    t.Session(binary, ["SHORT"], height=24, cwd=cwd) as short:
                t.wait_grid(full)
                t.wait_grid(short)
                full.wait_stable()
                short.wait_stable()
                expected = styled(full)[:23] + styled(full)[24:25]
                got = styled(short)
                if got != expected and attempt < 2:
                    continue
                for row in range(24):
                    for column in range(80):
                        t.expect(got[row][column] == expected[row][column],
                                 "80 x 24 differs at row %d column %d: %r instead of %r" %
                                 (row + 1, column + 1, got[row][column], expected[row][column]))
                t.keep_edit_of_first_cell(short, "edit", "edit")
                short.wait_text(24, 1, t.BANNER_START + "*")
                short.keys("L")
                short.wait_for(lambda: "Unsaved edits will be lost" in short.lines()[23],
                               "the link prompt's warning on row 24")
                short.keys("Escape")
                short.wait_text(24, 1, t.BANNER_START + " ")
                short.keys("S")
                short.wait_for(lambda: "Saved SHORT.!01" in short.lines()[23], "Saved on row 24")
                # The help's page keys are on its bottom border, which row 24 does not show:
                # the status line says them.
                short.keys("F1")
                short.wait_for(lambda: "Page Down: more" in short.lines()[23],
                               "the help's page keys on row 24")
                short.keys("NPage")
                short.wait_for(lambda: "Page Up: back" in short.lines()[23],
                               "the second page's keys on row 24")
                short.keys("Escape")
                short.wait_for(lambda: "Saved SHORT.!01" in short.lines()[23],
                               "the status line back as it was once the help closed")
                short.resize(80, 25)
                short.wait_text(25, 1, t.BANNER_START)
                short.wait_for(lambda: short.lines()[23].startswith("\u00b7" * 5 + "\u255a"),
                               "the table's bottom border back on row 24")
                return


def check_larger_window(binary):
    """100 x 30: the screen at the top left, the rest blank."""
    with t.Scratch() as cwd, t.Session(binary, ["LARGE"], width=100, height=30, cwd=cwd) as s:
        t.wait_grid(s)
        s.wait_text(25, 1, t.BANNER_START)
        s.wait_stable()
        lines = s.lines()
        t.expect(lines[0].startswith("\u2554") and lines[0][79] == "\u2557",
                 "the frame is not at the top left:\n" + s.dump())
        t.expect(all(line[80:].strip() == "" for line in lines) and
                 all(line.strip() == "" for line in lines[25:]),
                 "something outside 80 x 25:\n" + s.dump())


def check_shrink_and_grow(binary):
    """A shrink shows a notice, and the keys pressed meanwhile do nothing, then or later: a grow
    brings the screen back whole, as it was."""
    with t.Scratch() as cwd, t.Session(binary, ["RESIZE"], cwd=cwd) as s:
        path = os.path.join(cwd, "RESIZE.!01")
        t.wait_grid(s)
        t.keep_edit_of_first_cell(s, "kept", "kept")
        s.wait_text(25, 1, t.BANNER_START + "*")  # the unsaved edit's mark
        s.wait_stable()
        whole = styled(s)
        saved = os.stat(path).st_mtime_ns

        s.resize(60, 20)
        s.wait_for(lambda: "80 x 24" in "\n".join(s.lines()), "the size notice")
        t.expect("Until then keys do nothing; Ctrl+C quits." in [l.rstrip() for l in s.lines()],
                 "the notice does not say what keys do:\n" + s.dump())
        # S (save), Down and Esc (quit) while too small: none of them acts, now or later.
        s.text("S")
        s.keys("Down", "Escape")
        s.wait_stable()
        t.expect("80 x 24" in "\n".join(s.lines()), "the notice went away:\n" + s.dump())
        t.expect(not s.ended(), "the program ended while too small")

        s.resize(70, 30)  # wide enough in rows only: still too small
        s.wait_stable()
        t.expect("80 x 24" in "\n".join(s.lines()), "no notice at 70 x 30:\n" + s.dump())

        s.resize(80, 25)
        s.wait_text(25, 1, t.BANNER_START + "*")
        s.wait_stable()
        t.expect(not s.ended(), "the Esc pressed while too small ended the program")
        t.expect(os.stat(path).st_mtime_ns == saved, "the S pressed while too small saved")
        now = styled(s)
        for row in range(25):
            if row in (1, 2):  # the clock
                continue
            t.expect(now[row] == whole[row], "row %d differs after the grow:\n%s" %
                     (row + 1, s.dump()))
        t.wait_highlight(s, 1, 1)
        s.keys("Down")  # keys act again
        t.wait_highlight(s, 1, 2)
        s.keys("Escape")
        t.expect(s.exit_status() == 0, "Esc after the resizes did not end with 0")


def check_break_while_too_small(binary):
    """Ctrl+C still ends the program while the window is too small: the S typed before it is
    never acted on."""
    with t.Scratch() as cwd, t.Session(binary, ["BREAK"], cwd=cwd) as s:
        path = os.path.join(cwd, "BREAK.!01")
        t.wait_grid(s)
        t.keep_edit_of_first_cell(s, "held", "held")
        s.resize(60, 20)
        s.wait_for(lambda: "80 x 24" in "\n".join(s.lines()), "the size notice")
        s.text("S")
        s.keys("C-c")
        status = s.exit_status()
        t.expect(status == 255, "exit status %d after Ctrl+C while too small" % status)
        t.expect(any(line.rstrip() == "^C" for line in s.lines()), "no ^C line:\n" + s.dump())
        with open(path, "rb") as f:
            t.expect(b"held" not in f.read(), "the held S saved the edit")


if __name__ == "__main__":
    t.run_checks([check_too_small_at_start, check_one_row_short, check_larger_window,
                  check_shrink_and_grow, check_break_while_too_small])
