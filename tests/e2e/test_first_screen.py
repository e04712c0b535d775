"""The first screen for a new name: every glyph and colour, on each kind of terminal, with the
status line naming the file just created.

The fixture below is the screen as a person reads it: the glyphs, then one hex digit per cell
for the foreground and the background in the console's colour numbers (0 black, 1 blue,
2 green, 3 cyan, 4 red, 7 light grey, a light green, b light cyan, e yellow, f white). "?"
marks the header values that change with the day and the clock; "#.#" stands for the version.
"""

import os
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import tmuxdrive as t  # noqa: E402

GLYPHS = """\
╔══════════════════════════════════════════════════════════════════════════════╗
║░▒▒▓▓█ Track File:?????????????????????????????????????Current Link: 1  █▓▓▒▒░║
║░▒▒▓▓█ File Dated:????????????????????????????????????? Total Links: 1  █▓▓▒▒░║
╚══════════════════════════════════════════════════════════════════════════════╝
·····╔═══╦════════════════════╦════════════════════════════════════════╦══╗·····
·····║Num║Track String        ║Reply String                            ║MH║·····
·····╠═══╬════════════════════╬════════════════════════════════════════╬══╣·····
·····║  1║░░░░░░░░░░░░░░░░░░░░║░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░║1░║·····
·····║  2║░░░░░░░░░░░░░░░░░░░░║░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░║1░║·····
·····║  3║░░░░░░░░░░░░░░░░░░░░║░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░║1░║·····
·····║  4║░░░░░░░░░░░░░░░░░░░░║░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░║1░║·····
·····║  5║░░░░░░░░░░░░░░░░░░░░║░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░║1░║·····
·····║  6║░░░░░░░░░░░░░░░░░░░░║░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░║1░║·····
·····║  7║░░░░░░░░░░░░░░░░░░░░║░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░║1░║·····
·····║  8║░░░░░░░░░░░░░░░░░░░░║░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░║1░║·····
·····║  9║░░░░░░░░░░░░░░░░░░░░║░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░║1░║·····
·····║ 10║░░░░░░░░░░░░░░░░░░░░║░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░║1░║·····
·····║ 11║░░░░░░░░░░░░░░░░░░░░║░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░║1░║·····
·····║ 12║░░░░░░░░░░░░░░░░░░░░║░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░║1░║·····
·····║ 13║░░░░░░░░░░░░░░░░░░░░║░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░║1░║·····
·····║ 14║░░░░░░░░░░░░░░░░░░░░║░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░║1░║·····
·····║ 15║░░░░░░░░░░░░░░░░░░░░║░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░║1░║·····
·····║ 16║░░░░░░░░░░░░░░░░░░░░║░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░║1░║·····
·····╚═══╩════════════════════╩════════════════════════════════════════╩══╝·····
 Quorvax v#.#  New file FIRST.!01                                               
""".replace(" Quorvax v#.#", t.BANNER_START)
FOREGROUNDS = """\
33333333333333333333333333333333333333333333333333333333333333333333333333333333
33322aaaaaaaaaaaaaa?????????????????????????????????????aaaaaaaaaaaaaa2aaaa22333
33322aaaaaaaaaaaaaa?????????????????????????????????????aaaaaaaaaaaaaa2aaaa22333
33333333333333333333333333333333333333333333333333333333333333333333333333333333
33333bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb33333
33333bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb33333
33333bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb33333
33333b7ffbffffffffffffffffffffbffffffffffffffffffffffffffffffffffffffffbffb33333
33333b7ffbffffffffffffffffffffbffffffffffffffffffffffffffffffffffffffffbffb33333
33333b7ffbffffffffffffffffffffbffffffffffffffffffffffffffffffffffffffffbffb33333
33333b7ffbffffffffffffffffffffbffffffffffffffffffffffffffffffffffffffffbffb33333
33333b7ffbffffffffffffffffffffbffffffffffffffffffffffffffffffffffffffffbffb33333
33333b7ffbffffffffffffffffffffbffffffffffffffffffffffffffffffffffffffffbffb33333
33333b7ffbffffffffffffffffffffbffffffffffffffffffffffffffffffffffffffffbffb33333
33333b7ffbffffffffffffffffffffbffffffffffffffffffffffffffffffffffffffffbffb33333
33333b7ffbffffffffffffffffffffbffffffffffffffffffffffffffffffffffffffffbffb33333
33333b7ffbffffffffffffffffffffbffffffffffffffffffffffffffffffffffffffffbffb33333
33333b7ffbffffffffffffffffffffbffffffffffffffffffffffffffffffffffffffffbffb33333
33333b7ffbffffffffffffffffffffbffffffffffffffffffffffffffffffffffffffffbffb33333
33333b7ffbffffffffffffffffffffbffffffffffffffffffffffffffffffffffffffffbffb33333
33333b7ffbffffffffffffffffffffbffffffffffffffffffffffffffffffffffffffffbffb33333
33333b7ffbffffffffffffffffffffbffffffffffffffffffffffffffffffffffffffffbffb33333
33333b7ffbffffffffffffffffffffbffffffffffffffffffffffffffffffffffffffffbffb33333
33333bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb33333
bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb
"""
BACKGROUNDS = """\
00000000000000000000000000000000000000000000000000000000000000000000000000000000
0000000000000000000?????????????????????????????????????000000000000000000000000
0000000000000000000?????????????????????????????????????000000000000000000000000
00000000000000000000000000000000000000000000000000000000000000000000000000000000
00000000000000000000000000000000000000000000000000000000000000000000000000000000
00000011101111111111111111111101111111111111111111111111111111111111111011000000
00000000000000000000000000000000000000000000000000000000000000000000000000000000
00000000004444444444444444444400000000000000000000000000000000000000000000000000
00000000000000000000000000000000000000000000000000000000000000000000000000000000
00000000000000000000000000000000000000000000000000000000000000000000000000000000
00000000000000000000000000000000000000000000000000000000000000000000000000000000
00000000000000000000000000000000000000000000000000000000000000000000000000000000
00000000000000000000000000000000000000000000000000000000000000000000000000000000
00000000000000000000000000000000000000000000000000000000000000000000000000000000
00000000000000000000000000000000000000000000000000000000000000000000000000000000
00000000000000000000000000000000000000000000000000000000000000000000000000000000
00000000000000000000000000000000000000000000000000000000000000000000000000000000
00000000000000000000000000000000000000000000000000000000000000000000000000000000
00000000000000000000000000000000000000000000000000000000000000000000000000000000
00000000000000000000000000000000000000000000000000000000000000000000000000000000
00000000000000000000000000000000000000000000000000000000000000000000000000000000
00000000000000000000000000000000000000000000000000000000000000000000000000000000
00000000000000000000000000000000000000000000000000000000000000000000000000000000
00000000000000000000000000000000000000000000000000000000000000000000000000000000
11111111111111111111111111111111111111111111111111111111111111111111111111111111
"""

HEX = "0123456789abcdef"


def fixture_rows(text):
    return text.split("\n")[:25]


def compare(s, glyphs=True, look=None, erase_colours=False):
    """Compares the pane with the fixture; look(cell, fg, bg) checks one cell's colours.

    With erase_colours (terminals whose erase fills with the current background, where
    ncurses clears the end of a row instead of writing blanks) the blanks after a row's last
    written cell are not checked: tmux's capture leaves them out.
    """
    cells = s.cells()
    rows = zip(fixture_rows(GLYPHS), fixture_rows(FOREGROUNDS), fixture_rows(BACKGROUNDS))
    for row, (glyph_row, fg_row, bg_row) in enumerate(rows, start=1):
        for column in range(1, 81):
            if glyph_row[column - 1] == "?":
                continue
            cell = cells[row - 1][column - 1]
            if erase_colours and cell.padded and glyph_row[column - 1] == " ":
                continue
            where = "row %d column %d" % (row, column)
            if glyphs:
                t.expect(cell.glyph == glyph_row[column - 1], "%s: glyph %r instead of %r" %
                         (where, cell.glyph, glyph_row[column - 1]))
            fg = HEX.index(fg_row[column - 1])
            bg = HEX.index(bg_row[column - 1])
            problem = look(cell, fg, bg)
            if problem:
                raise t.Failure("%s: %r: %s" % (where, cell, problem))


def colours(cell, fg, bg):
    # A blank that ncurses cleared rather than wrote has the terminal's default foreground,
    # which looks the same.
    if cell.glyph == " " and cell.fg is None and cell.bg == bg:
        return None
    if t.foreground(cell) != fg or cell.bg != bg:
        return "expected fg %d bg %d" % (fg, bg)
    return None


def check_header_values(s):
    lines = s.lines()
    t.expect(lines[1][20:25] == "FIRST", "the base name is not at column 21:\n" + s.dump())
    cells = s.cells()
    t.expect(all(t.foreground(c) == 2 and c.bg == 0 for c in cells[1][20:25]),
             "the base name is not green on black: %r" % cells[1][20:25])
    t.expect(s.cursor()[2] is False, "the cursor shows on the grid")


def start(binary, cwd, **options):
    s = t.Session(binary, [options.pop("name", "FIRST")], cwd=cwd, **options)
    try:
        s.wait_text(6, 7, "Num")
        s.wait_stable()
    except t.Failure:
        s.kill()
        raise
    return s


def check_sixteen_colours(binary):
    for term in ["tmux-256color", "xterm-256color", "screen-256color"]:
        with t.Scratch() as cwd, start(binary, cwd, term=term) as s:
            try:
                compare(s, look=colours, erase_colours=term != "tmux-256color")
                # 16-colour terminals show bright colours as colours, not as bold.
                compare(s, glyphs=False,
                        look=lambda cell, fg, bg: "bold" if cell.bold else None)
                check_header_values(s)
            except t.Failure as error:
                raise t.Failure("TERM=%s: %s" % (term, error))


def check_eight_colours(binary):
    """xterm, screen and linux have 8 colours: bright foregrounds become bold, others not."""
    for term in ["xterm", "screen", "linux"]:
        with t.Scratch() as cwd, start(binary, cwd, term=term) as s:
            try:
                compare(s, erase_colours=True, look=lambda cell, fg, bg: colours(cell, fg, bg) or (
                    "bold" if cell.fg is not None and cell.bold != (fg >= 8) else None))
                check_header_values(s)
            except t.Failure as error:
                raise t.Failure("TERM=%s: %s" % (term, error))


def check_monochrome(binary):
    """NO_COLOR: no colours; coloured backgrounds in reverse video, bright foregrounds bold."""
    def mono(cell, fg, bg):
        if cell.fg is not None or cell.bg is not None:
            return "a colour in the monochrome rendering"
        if cell.reverse != (bg != 0) or cell.bold != (fg >= 8):
            return "expected reverse %s bold %s" % (bg != 0, fg >= 8)
        return None

    for term, env in [("tmux-256color", {"NO_COLOR": "1"}), ("xterm-mono", {}), ("vt100", {})]:
        with t.Scratch() as cwd, start(binary, cwd, term=term, env=env) as s:
            try:
                compare(s, look=mono)
            except t.Failure as error:
                raise t.Failure("TERM=%s %s: %s" % (term, env, error))


def check_without_utf8(binary):
    """In the C locale the frame falls back to the terminal's line drawing, still readable."""
    with t.Scratch() as cwd, start(binary, cwd, env={"LANG": "C", "LC_ALL": "C"}) as s:
        cells = s.cells()

        def drawn(row, first, last):
            return "".join(c.glyph if c.line_drawing else "!" for c in cells[row - 1][first - 1:last])

        t.expect(drawn(1, 1, 80) == "l" + "q" * 78 + "k", "row 1: %r" % drawn(1, 1, 80))
        t.expect(drawn(5, 6, 75) == "lqqqw" + "q" * 20 + "w" + "q" * 40 + "wqqk",
                 "row 5: %r" % drawn(5, 6, 75))
        t.expect(drawn(8, 10, 31) == "x" + "a" * 20 + "x", "row 8: %r" % drawn(8, 10, 31))
        lines = s.lines()
        t.expect(lines[1][7:19] == " Track File:" and lines[1][20:25] == "FIRST",
                 "the header is not readable:\n" + s.dump())
        t.expect(lines[24].startswith(t.BANNER_START), "no banner:\n" + s.dump())
        compare(s, glyphs=False, look=colours)


# The console's glyphs for the bytes that are control characters elsewhere.
CONTROL_GLYPHS = ("\u263a\u263b\u2665\u2666\u2663\u2660\u2022\u25d8\u25cb\u25d9\u2642\u2640"
                  "\u266a\u266b\u263c\u25ba\u25c4\u2195\u203c\u00b6\u00a7\u25ac\u21a8\u2191"
                  "\u2193\u2192\u2190\u221f\u2194\u25b2\u25bc")


def glyph_of(byte):
    if 1 <= byte <= 31:
        return CONTROL_GLYPHS[byte - 1]
    if byte == 127:
        return "\u2302"
    return bytes([byte]).decode("cp437")


def check_every_glyph(binary):
    """Bytes 1-255 loaded from a file show as their code page 437 glyphs, in the cells where
    they stand (Track String, Reply String, Track String of the next entry, ...)."""
    fields = []  # (screen row, first column, bytes)
    image = bytearray(976)
    values = list(range(1, 256))
    entry = 0
    while values:
        for offset, width, column in [(0, 20, 11), (20, 40, 32)]:
            chunk = bytes(values[:width])
            del values[:width]
            image[61 * entry + offset:61 * entry + offset + len(chunk)] = chunk
            fields.append((entry + 8, column, chunk))
        entry += 1
    with t.Scratch() as cwd:
        with open(os.path.join(cwd, "GLYPHS.!01"), "wb") as f:
            f.write(image)
        with start(binary, cwd, name="GLYPHS") as s:
            lines = s.lines()
            for row, column, chunk in fields:
                for i, byte in enumerate(chunk):
                    shown = lines[row - 1][column - 1 + i]
                    t.expect(shown == glyph_of(byte), "byte %d shows as %r instead of %r" %
                             (byte, shown, glyph_of(byte)))


if __name__ == "__main__":
    t.run_checks([check_every_glyph, check_sixteen_colours, check_eight_colours, check_monochrome,
                  check_without_utf8])
