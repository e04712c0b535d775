"""The help of the real program in a terminal: F1 and Ctrl+G show it over the table, and the next
key takes it away again, leaving the terminal exactly as it was, colours and cursor included,
with an edit in progress still going on.
"""

import os
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import tmuxdrive as t  # noqa: E402


def shown_cursor(s):
    """Where the cursor shows, or None while it is hidden (then its place does not matter)."""
    column, row, visible = s.cursor()
    return (column, row) if visible else None


def open_and_close(s, opening_key, title, closing_key):
    """Opens the help, waits for its title, closes it and waits for the pane and the cursor to
    be back as they were."""
    s.wait_stable()
    before, cursor = t.pane_without_clock(s), shown_cursor(s)
    s.keys(opening_key)
    s.wait_for(lambda: title in s.lines()[4], "the help's title %r" % title)
    t.expect(not s.cursor()[2], "the cursor shows over the help")
    s.keys(closing_key)
    s.wait_for(lambda: t.pane_without_clock(s) == before and shown_cursor(s) == cursor,
               "the screen as it was before %s" % opening_key)


def check_grid_and_cell(binary):
    with t.Scratch() as cwd, t.Session(binary, ["HELP"], cwd=cwd) as s:
        t.wait_grid(s)
        open_and_close(s, "F1", "Keys in the grid", "x")
        open_and_close(s, "C-g", "Keys in the grid", "Escape")
        s.keys("Enter")
        t.wait_cursor(s, 11, 8)
        s.text("ab")
        s.keys("Left", "IC")
        open_and_close(s, "F1", "Keys in a cell", "F10")
        open_and_close(s, "C-g", "Keys in a cell", "Enter")
        # The edit goes on in insert mode after the cursor left on the b.
        s.text("Z")
        t.wait_cell(s, 1, 1, "aZb")
        s.keys("F10")
        s.wait_for(lambda: not s.cursor()[2], "the cursor hidden after F10")
        s.keys("F10")
        t.expect(s.exit_status() == 0, "F10 did not end the program with 0")
        with open(os.path.join(cwd, "HELP.!01"), "rb") as f:
            t.expect(f.read(4) == b"aZb\0", "the edit did not reach the file")


if __name__ == "__main__":
    t.run_checks([check_grid_and_cell])
