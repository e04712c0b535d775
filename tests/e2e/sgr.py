"""The pen that SGR sequences (ESC [ ... m) leave: how the terminal-output tests read the
program's colours from the bytes pyte is fed (emulator.py) and from tmux's captures
(tmuxdrive.py), both as xterm reads them.

A pen is (foreground, background, bold, reverse), each colour a number 0-255 as the terminal
numbers it, or None for the terminal's default: 30-37 and 40-47 set the eight base colours,
90-97 and 100-107 the bright ones (8-15), 38;5;N and 48;5;N any of the 256. 0, and a sequence
without parameters, resets all four; 1 and 22 set and clear bold, 7 and 27 reverse; 39 and 49
give a colour back to the default. Other parameters change nothing.
"""

DEFAULT_PEN = (None, None, False, False)


def pen_after(params, pen):
    """The pen after the parameters (numbers) of one SGR sequence, from the pen before it."""
    fg, bg, bold, reverse = pen
    params = list(params) or [0]
    i = 0
    while i < len(params):
        p = params[i]
        if p == 0:
            fg, bg, bold, reverse = DEFAULT_PEN
        elif p == 1:
            bold = True
        elif p == 22:
            bold = False
        elif p == 7:
            reverse = True
        elif p == 27:
            reverse = False
        elif 30 <= p <= 37:
            fg = p - 30
        elif p == 39:
            fg = None
        elif 40 <= p <= 47:
            bg = p - 40
        elif p == 49:
            bg = None
        elif 90 <= p <= 97:
            fg = p - 90 + 8
        elif 100 <= p <= 107:
            bg = p - 100 + 8
        elif p in (38, 48) and i + 2 < len(params) and params[i + 1] == 5:
            if p == 38:
                fg = params[i + 2]
            else:
                bg = params[i + 2]
            i += 2
        i += 1
    return fg, bg, bold, reverse
