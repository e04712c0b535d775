"""The terminal that the output tests and the benchmark read the program's bytes with: pyte, a
maintained VT emulator (Debian python3-pyte, importable from /usr/bin/python3 only), with what
these checks need added in a subclass.

pyte 0.8 reads SGR 90-97 as bold plus the base colour and then never turns that bold off with
30-37; sgr.py reads SGR as xterm does: 90-97 and 100-107 are the bright colours. Colours are kept
as numbers (0-255; None for the terminal's default) whatever form the SGR took. The line-drawing
set shows what the entry's acsc says: for each pair, the glyph its letter names (pyte's VT100
glyphs) on the character the entry sends for it. Every other character in that set, the blank
included, comes out as U+FFFD, as badly as the worst real terminals draw them (st and urxvt put
arrows on capitals, mlterm boxes on everything), so any character sent in the wrong set shows. REP (CSI n b, which pyte 0.8
lacks) repeats the graphic character right before it, and only that: after anything else it does
nothing, as a strict terminal would. The subclass also counts the cells written or erased and
the whole-screen erases, for the benchmark.
"""

import os
import sys

import sgr

try:
    import pyte
except ImportError:  # the Python first on PATH does not see Debian's packages
    if os.path.realpath(sys.executable) != os.path.realpath("/usr/bin/python3") and \
            os.access("/usr/bin/python3", os.X_OK):
        os.execv("/usr/bin/python3", ["/usr/bin/python3"] + sys.argv)
    sys.exit("%s needs pyte, the terminal emulator it reads the program's bytes with: install "
             "the Debian package python3-pyte (sudo apt-get install python3-pyte; "
             "scripts/prerequisites.sh test installs all that the tests need)" %
             os.path.basename(sys.argv[0]))

_NAMES = ["black", "red", "green", "brown", "blue", "magenta", "cyan", "white"]


class Stream(pyte.ByteStream):
    """pyte's stream with REP, and with device control strings (ESC P ... ESC \\, such as a
    DECRQSS request) taken out before pyte sees them, as a terminal takes them: pyte 0.8 would
    draw their text. Their texts are kept in `device_controls`."""
    csi = dict(pyte.ByteStream.csi, b="repeat_last")
    events = pyte.ByteStream.events | {"repeat_last"}

    def __init__(self, *args, **kwargs):
        super().__init__(*args, **kwargs)
        self.device_controls = []
        self.held = b""  # the start of a device control string whose end has not come yet

    def feed(self, data):
        data = self.held + data
        self.held = b""
        shown = b""
        while data:
            start = data.find(b"\x1bP")
            if start < 0:
                if data.endswith(b"\x1b"):  # perhaps the start of one
                    shown, self.held = shown + data[:-1], b"\x1b"
                else:
                    shown += data
                break
            shown += data[:start]
            end = data.find(b"\x1b\\", start + 2)
            if end < 0:
                self.held = data[start:]
                break
            self.device_controls.append(data[start + 2:end])
            data = data[end + 2:]
        if shown:
            super().feed(shown)


class Terminal(pyte.Screen):
    def __init__(self, columns, lines, acsc=None):
        self.line_drawing = line_drawing_set(acsc)
        self.last_graphic = None  # what REP repeats: the character drawn last, if nothing since
        self.identification_requests = 0  # ESC [ c read so far
        super().__init__(columns, lines)
        self.reset_counters()
        # Every event but a character forgets the character REP would repeat. The stream binds
        # the methods when it is attached, so they are wrapped here, before that.
        for event in Stream.events - {"draw", "repeat_last"}:
            if hasattr(self, event):
                setattr(self, event, self._forgetting(getattr(self, event)))
        self.debug = self._forgetting(self.debug)  # the sequences pyte does not know

    def _forgetting(self, method):
        def forget_then_call(*args, **kwargs):
            self.last_graphic = None
            return method(*args, **kwargs)
        return forget_then_call

    def repeat_last(self, count=None, *args, **kwargs):
        if self.last_graphic is not None:
            self.draw(self.last_graphic * max(count or 1, 1))

    def reset(self):
        super().reset()
        self.g1_charset = getattr(self, "line_drawing", pyte.charsets.VT100_MAP)

    def define_charset(self, code, mode):
        super().define_charset(code, mode)
        if code == "0" and mode == "(":
            self.g0_charset = self.line_drawing
        elif code == "0" and mode == ")":
            self.g1_charset = self.line_drawing

    def reset_counters(self):
        self.touched = set()   # cells written or erased since the counters were reset
        self.full_clears = 0   # erases of the whole screen

    def report_device_attributes(self, *args, **kwargs):
        """ESC [ c: counted; pyte answers it through write_process_input, which does nothing
        unless the one reading the terminal makes it send the answer back."""
        self.identification_requests += 1
        super().report_device_attributes(*args, **kwargs)

    def draw(self, data):
        for ch in data:
            x, y = self.cursor.x, self.cursor.y
            if x >= self.columns:  # a pending wrap: the glyph lands at the next row's start
                x, y = 0, min(y + 1, self.lines - 1)
            self.touched.add((y, x))
            super().draw(ch)
        if data:
            self.last_graphic = data[-1]

    def erase_characters(self, count=None):
        for x in range(self.cursor.x, min(self.cursor.x + max(count or 1, 1), self.columns)):
            self.touched.add((self.cursor.y, x))
        super().erase_characters(count)

    def erase_in_display(self, how=0, *args, **kwargs):
        if how in (2, 3) or (how == 0 and self.cursor.x == 0 and self.cursor.y == 0):
            self.full_clears += 1
        super().erase_in_display(how, *args, **kwargs)

    def select_graphic_rendition(self, *attrs, **kwargs):
        attrs_before = self.cursor.attrs
        fg, bg, bold, reverse = sgr.pen_after(
            attrs, (colour_number(attrs_before.fg), colour_number(attrs_before.bg),
                    bool(attrs_before.bold), bool(attrs_before.reverse)))
        self.cursor.attrs = attrs_before._replace(
            fg="default" if fg is None else fg, bg="default" if bg is None else bg, bold=bold,
            reverse=reverse)


GARBLED = "\ufffd"  # a character drawn in the line-drawing set that the entry does not name


def line_drawing_set(acsc):
    """The line-drawing set of a terminal with that acsc: for each pair, the character the
    entry sends shows the glyph that the pair's letter names (pyte's VT100 glyph of it: urxvt
    sends "E" for the block "0"); every other printable character shows GARBLED."""
    table = list(pyte.charsets.VT100_MAP)
    for code in range(0x20, 0x7F):
        table[code] = GARBLED
    pairs = acsc or ""
    for letter, sent in zip(pairs[0::2], pairs[1::2]):
        table[ord(sent)] = pyte.charsets.VT100_MAP[ord(letter)]
    return "".join(table)


def colour_number(colour):
    """A pyte colour as a number 0-255, or None for the terminal's default."""
    if colour == "default" or colour is None:
        return None
    if isinstance(colour, int):
        return colour
    if colour in _NAMES:
        return _NAMES.index(colour)
    if colour in pyte.graphics.FG_BG_256:
        return pyte.graphics.FG_BG_256.index(colour)
    return colour


def look(char):
    """A pyte cell as (glyph, foreground, background, bold, reverse)."""
    return (char.data, colour_number(char.fg), colour_number(char.bg), bool(char.bold),
            bool(char.reverse))


def attach(columns, lines, utf8=True, acsc=None):
    """A terminal of that size and the byte stream that feeds it; acsc: the entry's."""
    terminal = Terminal(columns, lines, acsc)
    stream = Stream(terminal)
    # pyte ignores charset switches while it decodes UTF-8, so a locale without UTF-8 is read
    # byte by byte.
    stream.use_utf8 = utf8
    return terminal, stream
