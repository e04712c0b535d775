"""The grid's editing commands in the real program: copy, cut, paste and the moves of an entry by
the byte forms terminals send for their keys, under each terminfo entry; the copy as the OSC 52
sequence the terminal receives, read byte for byte from a pty; and the find through a family of
links in a real directory.
"""

import base64
import os
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import tmuxdrive as t  # noqa: E402
from test_terminal_output import PtyRun  # noqa: E402

# The forms of each key: what xterm, st, mlterm, VTE, alacritty, kitty and tmux send, then
# what rxvt-unicode sends. Ctrl+F, Ctrl+K and Ctrl+U are their bytes everywhere.
CTRL_INS = [b"\x1b[2;5~", b"\x1b[2^"]
SHIFT_DEL = [b"\x1b[3;2~", b"\x1b[3$"]
CTRL_UP = [b"\x1b[1;5A", b"\x1bOa"]
CTRL_DOWN = [b"\x1b[1;5B", b"\x1bOb"]
F3 = [b"\x1bOR", b"\x1b[13~"]
ALT_6 = b"\x1b6"
CTRL_F, CTRL_K, CTRL_U = b"\x06", b"\x0b", b"\x15"
DOWN, UP = b"\x1b[B", b"\x1b[A"

TERMS = ["xterm-256color", "rxvt-unicode-256color", "st-256color", "mlterm", "xterm-kitty",
         "alacritty", "tmux-256color", "screen-256color", "linux"]


def check_key_forms(binary, term, form):
    with t.Scratch() as cwd:
        t.write_file(os.path.join(cwd, "KEYS.!01"),
                     t.track_table({1: (b"one", b"", 1), 2: (b"two", b"", 1)}))
        with t.Session(binary, ["KEYS"], term=term, cwd=cwd) as s:
            t.wait_grid(s)
            t.wait_highlight(s, 1, 1)
            s.raw(CTRL_INS[form])  # copy "one"
            s.raw(DOWN + DOWN + CTRL_U)
            t.wait_cell(s, 1, 3, "one")
            s.raw(SHIFT_DEL[form])  # cut it again
            t.wait_cell(s, 1, 3, "")
            s.raw(UP + ALT_6 + DOWN + DOWN + CTRL_U)  # Alt+6 copies "two"
            t.wait_cell(s, 1, 4, "two")
            s.raw(CTRL_K)
            t.wait_cell(s, 1, 4, "")
            s.raw(UP + UP + UP + CTRL_DOWN[form])  # "one" down to row 2, the highlight with it
            t.wait_cell(s, 1, 2, "one")
            t.wait_highlight(s, 1, 2)
            s.raw(CTRL_DOWN[form] + CTRL_UP[form] + CTRL_UP[form])
            t.wait_cell(s, 1, 1, "one")
            t.wait_highlight(s, 1, 1)
            s.raw(CTRL_F)
            t.wait_cursor(s, 22, 25)
            s.text("TWO")
            s.raw(b"\r")
            t.wait_highlight(s, 1, 2)
            s.raw(UP + F3[form])
            t.wait_highlight(s, 1, 2)
            s.keys("S")
            s.wait_for(lambda: "Saved KEYS.!01" in s.lines()[24], "the saved notice")
            s.keys("Escape")
            t.expect(s.exit_status() == 0, "the program did not end with 0")
        strings = t.track_strings(t.read_file(os.path.join(cwd, "KEYS.!01")))
        t.expect(strings[:4] == [b"one", b"two", b"", b""],
                 "%s, form %d: the file holds %r" % (term, form, strings[:4]))


def check_key_forms_per_entry(binary):
    for term in TERMS:
        for form in (0, 1):
            try:
                check_key_forms(binary, term, form)
            except t.Failure as error:
                raise t.Failure("%s, form %d: %s" % (term, form, error))


OSC52 = b"\x1b]52;c;"


def offered_text(run, key, what):
    """Sends the key and returns the text of the OSC 52 sequence it makes the program send."""
    data = run.key(key, until=lambda d: OSC52 in d and b"\a" in d[d.find(OSC52):], what=what)
    start = data.find(OSC52) + len(OSC52)
    return base64.b64decode(data[start:data.index(b"\a", start)])


def check_osc52_per_entry(binary):
    cases = [
        # The glyphs in UTF-8: é (130), ☺ (1), « for a Reply String's 13.
        ("C.UTF-8", "Café ☺".encode(), "a«b".encode()),
        # Without UTF-8, the ASCII stand-ins the screen uses.
        ("C", b"Cafe @", b'a"b'),
    ]
    for term in TERMS + ["vt100", "screen"]:
        for lang, track, reply in cases:
            with t.Scratch() as cwd:
                t.write_file(os.path.join(cwd, "CLIP.!01"),
                             t.track_table({1: (b"Caf\x82 \x01", b"a\rb", 42)}))
                with PtyRun(binary, cwd, term, env={"LANG": lang}, args=("CLIP",)) as run:
                    run.read(until=b"Esc quit", what="%s: the first screen" % term)
                    what = "%s, LANG=%s" % (term, lang)
                    got = offered_text(run, CTRL_INS[0], what)
                    t.expect(got == track, "%s: the Track String went as %r" % (what, got))
                    got = offered_text(run, b"\x1b[C" + ALT_6, what)
                    t.expect(got == reply, "%s: the Reply String went as %r" % (what, got))
                    got = offered_text(run, b"\x1b[C" + CTRL_K, what)
                    t.expect(got == b"42", "%s: the MH went as %r" % (what, got))
                    run.key(b"\x1b", quiet=0.1)


def check_find_through_a_family(binary):
    with t.Scratch() as cwd:
        # 99 links; "needle" in link 1's first cell, in link 57 and, in another case, in link
        # 98; link 20 is too short to read; FAM.TXT and near names are no links.
        for n in range(1, 100):
            entries = {}
            if n == 57:
                entries = {7: (b"", b"a needle in a reply", 3)}
            if n == 98:
                entries = {16: (b"NEEDLE", b"", 1)}
            t.write_file(os.path.join(cwd, "FAM.!%02d" % n), t.track_table(entries))
        t.write_file(os.path.join(cwd, "FAM.!20"), b"short")
        t.write_file(os.path.join(cwd, "FAM.TXT"), b"needle")
        t.write_file(os.path.join(cwd, "FAMILY.!01"), t.track_table({1: (b"needle", b"", 1)}))
        with t.Session(binary, ["FAM.!50"], cwd=cwd) as s:
            t.wait_grid(s)

            def link_and_words(link, words, where):
                s.wait_for(lambda: s.lines()[1][70:72].strip() == link and
                           s.lines()[24][15:].rstrip() == words and
                           t.highlighted_cell(s) == where,
                           "link %s, %r and the highlight on %r" % (link, words, where))

            s.keys("/")
            t.wait_cursor(s, 22, 25)
            s.text("Needle")
            s.keys("Enter")
            link_and_words("57", "Found in FAM.!57", (2, 7))
            s.keys("F3")
            link_and_words("98", "Found in FAM.!98", (1, 16))
            s.keys("F3")  # round through 99 and 1 to 50: link 20 is on the way
            link_and_words("57", "Found in FAM.!57; FAM.!20 skipped (short read)", (2, 7))
            t.expect(s.lines()[2][70:73].strip() == "100", "the family is not counted again")
            s.keys("/")
            s.text("haystack")
            s.keys("Enter")
            link_and_words("57", "Not found: haystack; FAM.!20 skipped (short read)", (2, 7))
            s.keys("Escape")
            t.expect(s.exit_status() == 0, "the program did not end with 0")


if __name__ == "__main__":
    t.run_checks([check_key_forms_per_entry, check_osc52_per_entry,
                  check_find_through_a_family])
