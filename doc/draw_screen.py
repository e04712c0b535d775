"""Draws doc/screen.svg, the README's picture, from the real program's screen.

The program runs in a private tmux server on a copy of the demo family, with the clock fixed
by libfaketime and the files' date fixed, so the picture changes only when what the program
draws changes. The pane's cells (glyph, foreground, background) are read with capture-pane
and drawn as an SVG: backgrounds and shades as rectangles, the frame's lines as strokes, the
rest as text in a monospace font.

    python3 doc/draw_screen.py BUILD/quorvax            writes doc/screen.svg
    python3 doc/draw_screen.py --check BUILD/quorvax    fails when doc/screen.svg is not current
"""

import calendar
import glob
import os
import shutil
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.join(SOURCE, "tests", "e2e"))
import tmuxdrive as t  # noqa: E402

PICTURE = os.path.join(HERE, "screen.svg")
CLOCK = "2026-12-24 10:30:00"  # the header's date and clock, in UTC
FILE_TIME = calendar.timegm((2026, 12, 1, 9, 0, 0))  # the demo files' date

CELL_WIDTH, CELL_HEIGHT = 10, 20
LINE_GAP = 2.5  # half the distance between the two strokes of a double line

# The console's 16 colours.
PALETTE = ["#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa", "#aa5500",
           "#aaaaaa", "#555555", "#5555ff", "#55ff55", "#55ffff", "#ff5555", "#ff55ff",
           "#ffff55", "#ffffff"]

# Shades and the full block: how much of the cell the foreground covers.
COVERAGE = {"\u2591": 0.25, "\u2592": 0.5, "\u2593": 0.75, "\u2588": 1.0}

# Double box-drawing characters and the sides their lines leave the cell by.
DOUBLE_LINES = {
    "\u2550": "EW", "\u2551": "NS", "\u2554": "ES", "\u2557": "SW", "\u255a": "NE",
    "\u255d": "NW", "\u2560": "NES", "\u2563": "NSW", "\u2566": "ESW", "\u2569": "NEW",
    "\u256c": "NESW",
}


def fake_clock_library():
    """libfaketime, preloaded straight into the program.

    The faketime command is not used: it keeps a semaphore named after its process number in
    /dev/shm and leaves it behind when it is killed, so a later run that happens to get the
    same number fails with "sem_open: File exists" before the program starts."""
    t.require_program("faketime", "faketime")
    found = sorted(glob.glob("/usr/lib/*/faketime/libfaketime.so.1") +
                   glob.glob("/usr/lib/faketime/libfaketime.so.1"))
    if not found:
        sys.exit("draw_screen.py needs libfaketime.so.1: install the Debian package faketime")
    return found[0]


def capture_screen(binary):
    """The cells of the program's first screen on the demo family."""
    clock = {"TZ": "UTC", "LD_PRELOAD": fake_clock_library(), "FAKETIME": "@" + CLOCK}
    with t.Scratch() as cwd:
        for name in ["DEMO.!01", "DEMO.!02"]:
            path = os.path.join(cwd, name)
            shutil.copyfile(os.path.join(SOURCE, "examples", name), path)
            os.utime(path, (FILE_TIME, FILE_TIME))
        with t.Session(binary, ["DEMO.!01"], cwd=cwd, env=clock) as s:
            t.wait_grid(s)
            s.wait_stable()
            return s.cells()


def colour(number, default):
    return PALETTE[default if number is None else number]


def mix(front, back, share):
    channels = [round(int(front[i:i + 2], 16) * share + int(back[i:i + 2], 16) * (1 - share))
                for i in (1, 3, 5)]
    return "#%02x%02x%02x" % tuple(channels)


def number(value):
    return ("%.2f" % value).rstrip("0").rstrip(".")


def double_line_strokes(sides, x, y):
    """The strokes of a double-line character as (x1, y1, x2, y2), one pair of lines per side.

    Each of the four lines through the cell (two across, two down) is broken where a side's
    pair of lines crosses it, so corners and junctions join as the glyphs draw them.
    """
    w, h, d = CELL_WIDTH, CELL_HEIGHT, LINE_GAP
    cx, cy = w / 2, h / 2
    n, e, s, west = ("N" in sides), ("E" in sides), ("S" in sides), ("W" in sides)
    segments = []

    def across(line_y, blocked):  # a horizontal line, broken by the side that crosses it
        if not (e or west):
            return
        if blocked:
            if west:
                segments.append((0, line_y, cx - d, line_y))
            if e:
                segments.append((cx + d, line_y, w, line_y))
        else:
            segments.append((0 if west else cx - d, line_y, w if e else cx + d, line_y))

    def down(line_x, blocked):  # a vertical line, broken by the side that crosses it
        if not (n or s):
            return
        if blocked:
            if n:
                segments.append((line_x, 0, line_x, cy - d))
            if s:
                segments.append((line_x, cy + d, line_x, h))
        else:
            segments.append((line_x, 0 if n else cy - d, line_x, h if s else cy + d))

    across(cy - d, n)
    across(cy + d, s)
    down(cx - d, west)
    down(cx + d, e)
    return [(x + x1, y + y1, x + x2, y + y2) for x1, y1, x2, y2 in segments]


def escape(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def draw_row(row, cells, parts):
    """Adds the row's rectangles, strokes and text runs to parts (lists by kind)."""
    y = row * CELL_HEIGHT
    fills = []  # each cell's background, or the shade's mix of its two colours
    run = None  # the text run being built: [first column, foreground, characters]

    def end_run():
        if run and run[2].strip():
            text = run[2].rstrip()
            lead = len(text) - len(text.lstrip())
            parts["text"].append(
                '<text x="%d" y="%d" fill="%s" textLength="%d" lengthAdjust="spacingAndGlyphs">'
                '%s</text>' % ((run[0] + lead) * CELL_WIDTH, y + 15, run[1],
                               (len(text) - lead) * CELL_WIDTH, escape(text.lstrip())))

    for column, cell in enumerate(cells):
        fg = colour(t.foreground(cell), 7)
        bg = colour(cell.bg, 0)
        glyph = cell.glyph
        fills.append(mix(fg, bg, COVERAGE[glyph]) if glyph in COVERAGE else bg)
        if glyph in COVERAGE or glyph in DOUBLE_LINES:
            end_run()
            run = None
            for stroke in double_line_strokes(DOUBLE_LINES.get(glyph, ""), column * CELL_WIDTH, y):
                parts["lines"].setdefault(fg, []).append(
                    "M%s %sL%s %s" % tuple(number(v) for v in stroke))
            continue
        if run is None or (run[1] != fg and glyph != " "):
            end_run()
            run = [column, fg, ""]
        run[2] += glyph
    end_run()

    first = 0
    for column in range(1, len(fills) + 1):
        if column < len(fills) and fills[column] == fills[first]:
            continue
        if fills[first] != PALETTE[0]:
            parts["back"].append('<rect x="%d" y="%d" width="%d" height="%d" fill="%s"/>' %
                                 (first * CELL_WIDTH, y, (column - first) * CELL_WIDTH,
                                  CELL_HEIGHT, fills[first]))
        first = column


def render(cells):
    width, height = 80 * CELL_WIDTH, 25 * CELL_HEIGHT
    parts = {"back": [], "lines": {}, "text": []}
    for row, row_cells in enumerate(cells[:25]):
        draw_row(row, row_cells[:80], parts)
    out = ['<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" '
           'viewBox="0 0 %d %d">' % (width, height, width, height),
           '<title>Quorvax on the demo file DEMO.!01</title>',
           '<rect width="%d" height="%d" fill="%s"/>' % (width, height, PALETTE[0])]
    out += parts["back"]
    for fg in sorted(parts["lines"]):
        out.append('<path fill="none" stroke="%s" stroke-width="1.2" d="%s"/>' %
                   (fg, "".join(parts["lines"][fg])))
    out.append('<g font-family="DejaVu Sans Mono, Menlo, Consolas, monospace" font-size="16" '
               'xml:space="preserve">')
    out += parts["text"]
    out += ["</g>", "</svg>"]
    return "\n".join(out) + "\n"


def main():
    args = sys.argv[1:]
    check = args[:1] == ["--check"]
    if check:
        args = args[1:]
    if len(args) != 1:
        print(__doc__.strip().split("\n\n")[-1], file=sys.stderr)
        sys.exit(2)
    try:
        picture = render(capture_screen(os.path.abspath(args[0])))
    except t.Failure as error:
        print("FAIL %s" % error)
        sys.exit(1)
    if not check:
        with open(PICTURE, "w") as f:
            f.write(picture)
        print("wrote %s" % PICTURE)
        return
    with open(PICTURE) as f:
        current = f.read()
    if current != picture:
        print("FAIL doc/screen.svg is not what the program draws now; "
              "run `make screen-picture` and commit the result")
        sys.exit(1)
    print("ok   doc/screen.svg is current")


if __name__ == "__main__":
    main()
