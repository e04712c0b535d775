"""Every special key reaches the program with its effect, on each terminfo entry users have.

For each entry the program runs with that TERM and receives the raw bytes the entry (and the
alternates terminals really send) names for each key, so a key that arrived as Esc plus stray
characters would show up as text in the cell being edited, or end the program.
"""

import os
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import tmuxdrive as t  # noqa: E402

TERMS = ["xterm-256color", "tmux-256color", "screen-256color", "screen", "xterm", "linux"]

# Sequences some terminals send although the entry names another one.
HOME_ALTERNATES = [b"\x1b[1~", b"\x1b[7~", b"\x1b[H", b"\x1bOH"]
END_ALTERNATES = [b"\x1b[4~", b"\x1b[8~", b"\x1b[F", b"\x1bOF"]
F1_TO_F5_ALTERNATES = [b"\x1b[[A", b"\x1b[[B", b"\x1b[[C", b"\x1b[[D", b"\x1b[[E",
                       b"\x1b[11~", b"\x1b[12~", b"\x1b[13~", b"\x1b[14~", b"\x1b[15~",
                       b"\x1bOP", b"\x1bOQ", b"\x1bOR", b"\x1bOS"]
ARROW_ALTERNATES = [b"\x1b[A", b"\x1b[B", b"\x1bOA", b"\x1bOB"]
# Keys that must do nothing, not even leak characters: Alt+x, Alt+[, an unknown CSI and SS3
# sequence, Shift+Up, a character outside code page 437, Tab, Ctrl+S (must not stop the
# output), Ctrl+Q, Ctrl+Z, and last Ctrl+Space (a 0 would swallow the Z typed next).
STRAY = [b"\x1bx", b"\x1b[", b"\x1b[99z", b"\x1bOz", b"\x1b[1;2A", "€".encode(), b"\t",
         b"\x13", b"\x11", b"\x1a", b"\x00"]


def capability(term, name):
    result = subprocess.run(["tput", "-T", term, name], capture_output=True)
    if result.returncode != 0 or not result.stdout:
        raise t.Failure("terminfo %s has no %s" % (term, name))
    return result.stdout


def track_string(path, entry):
    return t.track_strings(t.read_file(path))[entry - 1]


def check_entry(binary, term):
    key = {name: capability(term, name) for name in
           ["kcuu1", "kcud1", "kcub1", "kcuf1", "khome", "kend", "kich1", "kdch1", "kpp", "knp",
            "kf1", "kf2", "kf3", "kf4", "kf5", "kf6", "kf7", "kf8", "kf9", "kf10", "kf11",
            "kf12"]}
    with t.Scratch() as cwd, t.Session(binary, ["KEYS"], term=term, cwd=cwd) as s:
        try:
            t.wait_grid(s)
            t.wait_highlight(s, 1, 1)
            # Arrows over the grid, as the entry names them and in the other cursor mode.
            for sequence, where in [(key["kcud1"], (1, 2)), (key["kcuf1"], (2, 2)),
                                    (key["kcub1"], (1, 2)), (key["kcuu1"], (1, 1)),
                                    (b"\x1b[B", (1, 2)), (b"\x1bOA", (1, 1))]:
                s.raw(sequence)
                t.wait_highlight(s, *where)

            # Keypad Enter opens the cell editor; F9 leaves it.
            s.raw(b"\x1bOM")
            t.wait_cursor(s, 11, 8)
            s.raw(key["kf9"])
            s.wait_for(lambda: not s.cursor()[2], "the cursor hidden after the edit")

            s.raw(b"\r")
            t.wait_cursor(s, 11, 8)
            s.text("abcd")
            t.wait_cursor(s, 15, 8)
            for home in [key["khome"]] + HOME_ALTERNATES:
                s.raw(home)
                t.wait_cursor(s, 11, 8)
                s.raw(key["kend"])
                t.wait_cursor(s, 15, 8)
            for end in END_ALTERNATES:
                s.raw(key["khome"])
                t.wait_cursor(s, 11, 8)
                s.raw(end)
                t.wait_cursor(s, 15, 8)

            # Keys that do nothing in the editor; the Z typed after them shows they are all
            # read, and nothing else reached the cell.
            for name in ["kf1", "kf2", "kf3", "kf4", "kf5", "kf6", "kf7", "kf8", "kf11", "kf12",
                         "kpp", "knp", "kcuu1", "kcud1"]:
                s.raw(key[name])
            for sequence in F1_TO_F5_ALTERNATES + ARROW_ALTERNATES[:2] + STRAY:
                s.raw(sequence)
            s.text("Z")
            t.wait_cell(s, 1, 1, "abcdZ")

            # Backspace as 127 and as 8.
            s.raw(b"\x7f")
            t.wait_cell(s, 1, 1, "abcd")
            s.text("Y")
            t.wait_cell(s, 1, 1, "abcdY")
            s.raw(b"\x08")
            t.wait_cell(s, 1, 1, "abcd")

            # Home, overwrite X, Right, Del, Ins, insert I.
            s.raw(key["khome"])
            s.text("X")
            t.wait_cell(s, 1, 1, "Xbcd")
            s.raw(key["kcuf1"])
            t.wait_cursor(s, 13, 8)
            s.raw(key["kdch1"])
            t.wait_cell(s, 1, 1, "Xbd")
            s.raw(key["kich1"])
            s.text("I")
            t.wait_cell(s, 1, 1, "XbId")
            s.raw(key["kcub1"])
            t.wait_cursor(s, 13, 8)

            # F10 keeps the edit; S saves it.
            s.raw(key["kf10"])
            s.wait_for(lambda: not s.cursor()[2], "the cursor hidden after F10")
            t.wait_highlight(s, 1, 1)
            s.text("S")
            path = os.path.join(cwd, "KEYS.!01")
            s.wait_for(lambda: track_string(path, 1) == b"XbId", "the saved cell")

            # F9 opens the name prompt; Esc there leaves an empty name: the program ends.
            s.raw(key["kf9"])
            t.wait_cursor(s, 21, 2)
            s.raw(b"\x1b")
            status = s.exit_status()
            t.expect(status == 0, "exit status %d after the empty name" % status)
        except t.Failure as error:
            raise t.Failure("TERM=%s: %s" % (term, error))


def check_each_terminfo_entry(binary):
    failures = []
    for term in TERMS:
        try:
            check_entry(binary, term)
        except t.Failure as error:
            failures.append(str(error))
    if failures:
        raise t.Failure("\n".join(failures))


def check_tmux_named_keys(binary):
    """The keys as tmux itself sends them, Ctrl+A and Ctrl+B included (prefix off)."""
    with t.Scratch() as cwd:
        t.make_track_file(cwd, "NAMED.!01")  # no notice of a new file for a key to end
        with t.Session(binary, ["NAMED"], cwd=cwd) as s:
            t.wait_grid(s)
            # Page Up, Page Down and F2 change nothing on the grid.
            s.wait_stable()
            before = t.pane_without_clock(s)
            s.keys("PPage", "NPage", "F2", "F12", "M-x")
            s.keys("Down")
            t.wait_highlight(s, 1, 2)
            s.keys("Up")
            t.wait_highlight(s, 1, 1)
            s.wait_stable()
            after = t.pane_without_clock(s)
            t.expect(before == after, "Page Up, Page Down, F2, F12 or Alt+x changed the screen")

            s.keys("Enter")
            t.wait_cursor(s, 11, 8)
            s.text("hello")
            s.keys("Home")
            t.wait_cursor(s, 11, 8)
            s.keys("End")
            t.wait_cursor(s, 16, 8)
            s.keys("BSpace", "Left", "DC", "IC")
            s.text("L")
            t.wait_cell(s, 1, 1, "helL")
            s.keys("F10")
            s.wait_for(lambda: not s.cursor()[2], "the cursor hidden after F10")

            # Ctrl+A ends the pass as F9 does: the name prompt comes back empty.
            s.keys("C-a")
            t.wait_cursor(s, 21, 2)
            s.text("SECOND")
            s.keys("Enter")
            t.wait_grid(s)
            s.wait_text(2, 21, "SECOND")
            t.expect(os.path.exists(os.path.join(cwd, "SECOND.!01")),
                     "SECOND.!01 was not created")
            # Ctrl+B ends the program as Esc does.
            s.keys("C-b")
            status = s.exit_status()
            t.expect(status == 0, "exit status %d after Ctrl+B" % status)


# F9 and F10 with Shift, Ctrl or Alt, and other modified keys, as tmux names them.
MODIFIED_KEYS = ["S-F9", "C-F9", "M-F9", "S-F10", "C-F10", "M-F10", "C-S-F9", "S-F1", "C-F12",
                 "C-Left", "C-Home", "M-Up", "C-NPage"]


def check_modified_function_keys(binary):
    """Function keys with a modifier are keys of their own that do nothing: in the grid they
    neither open the name prompt nor save and quit, in the cell editor they neither keep nor
    drop the edit, and in both prompts they change nothing. Under tmux-256color the entry lists
    them (kf21 and up); under screen they are read by their form alone."""
    for term in ["tmux-256color", "screen"]:
        with t.Scratch() as cwd, t.Session(binary, ["MODS"], term=term, cwd=cwd) as s:
            try:
                t.wait_grid(s)
                path = os.path.join(cwd, "MODS.!01")
                with open(path, "rb") as f:
                    created = f.read()

                # In the cell editor: the Z typed after the keys lands in the same edit.
                s.keys("Enter")
                t.wait_cursor(s, 11, 8)
                s.text("abc")
                s.keys(*MODIFIED_KEYS)
                s.text("Z")
                t.wait_cell(s, 1, 1, "abcZ")
                s.keys("F10")
                s.wait_for(lambda: not s.cursor()[2], "the cursor hidden after F10")

                # In the grid, with that edit not saved: nothing changes, nothing is written.
                s.wait_stable()
                before = t.pane_without_clock(s)
                s.keys(*MODIFIED_KEYS)
                s.keys("Down")  # read after all of them
                t.wait_highlight(s, 1, 2)
                s.keys("Up")
                t.wait_highlight(s, 1, 1)
                s.wait_stable()
                t.expect(t.pane_without_clock(s) == before, "a modified key changed the screen")
                with open(path, "rb") as f:
                    t.expect(f.read() == created, "a modified key saved the file")
                t.expect(not s.ended(), "a modified key ended the program")

                # S saves the edit; the link prompt and the name prompt ignore the keys too.
                s.text("S")
                s.wait_for(lambda: track_string(path, 1) == b"abcZ", "the saved cell")
                s.text("L")
                t.wait_cursor(s, 72, 2)
                s.keys(*MODIFIED_KEYS)
                s.text("2")
                s.keys("Enter")
                s.wait_text(2, 71, "12")
                s.keys("F9")
                t.wait_cursor(s, 21, 2)
                s.text("NE")
                s.keys(*MODIFIED_KEYS)
                s.text("XT")
                s.keys("Enter")
                t.wait_grid(s)
                s.wait_text(2, 21, "NEXT")
                s.keys("Escape")
                t.expect(s.exit_status() == 0, "Esc did not end the program with 0")
            except t.Failure as error:
                raise t.Failure("TERM=%s: %s" % (term, error))

# An Esc in the cell editor is stored once the Esc delay of 25 ms has passed: well within this
# many seconds from sending it to seeing it, in one of a few trials.
ESC_AT_ONCE = 0.5
ESC_TRIALS = 3


def check_paste_and_escape(binary):
    """Pasted text arrives in order; Esc in the cell editor is stored at once, not delayed."""
    with t.Scratch() as cwd, t.Session(binary, ["PASTE"], cwd=cwd) as s:
        t.wait_grid(s)
        s.keys("Right")
        t.wait_highlight(s, 2, 1)
        s.keys("Enter")
        t.wait_cursor(s, 32, 8)
        s.raw(b"The quick brown fox, jumps!")
        t.wait_cell(s, 2, 1, "The quick brown fox, jumps!")
        # A lone Esc is a character in the cell editor, shown as its glyph once the Esc delay
        # (25 ms) has passed. A trial the machine stretched past the bound is tried again; a
        # delay as long as a second fails them all.
        for trial in range(ESC_TRIALS):
            sent = time.monotonic()
            s.raw(b"\x1b")
            t.wait_cell(s, 2, 1, "The quick brown fox, jumps!\u2190")
            took = time.monotonic() - sent
            if took < ESC_AT_ONCE:
                break
            t.expect(trial + 1 < ESC_TRIALS,
                     "Esc took %.2f s to be stored, %d times over" % (took, ESC_TRIALS))
            s.keys("BSpace")
            t.wait_cell(s, 2, 1, "The quick brown fox, jumps!")
        s.keys("F9")
        t.wait_cell(s, 2, 1, "")
        s.keys("Escape")
        t.expect(s.exit_status() == 0, "Esc did not end the program with 0")


if __name__ == "__main__":
    t.run_checks([check_each_terminfo_entry, check_tmux_named_keys, check_modified_function_keys,
                  check_paste_and_escape])
