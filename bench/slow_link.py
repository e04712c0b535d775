"""The screen over a slow line: a terminal that takes N bytes every T ms, as at the far end of a
slow ssh link or a 9600-baud serial line, beside the peers.

The far end here is pyte (tests/e2e/emulator.py) reading the program's pseudo-terminal at that
pace (tests/e2e/slow_line.py). It answers Primary Device Attributes (ESC [ c) the way a terminal does: only once it has
read everything sent before the request. A reader that never answers is measured too. What is
counted, for each program and each case, is every byte the far end read after the first screen
had settled, whether the final screen is the one a fast terminal shows after the same keys (so
no key was lost), and how long the far end waited for it.

The cases:
  - 45 Downs sent 1 ms apart at about 1000 B/s, beside the bytes of one update from the first
    screen to the final one (the 45 Downs in one write on a fast line);
  - 3000 Downs sent 0.5 ms apart while the reader is stopped for 2 s, then reading at
    1000 B/s: the time from the reader resuming to the final screen;
  - 45 Downs 1 ms apart to a reader that never answers, on a fast line and at 1000 B/s: the time
    from the last key to the final screen.

run.py calls measure() with the programs and prints report_rows(); this module starts nothing
on its own.
"""

import slow_line  # tests/e2e/slow_line.py: the far end of the line
from slow_line import CHUNK, LIMIT, PERIOD

# The keys of the short cases. Not 50: the highlight wraps after 16 rows, so 50 Downs end where
# the second one does, and a program that draws only the first two would look right.
DOWNS = 45
MANY_DOWNS = 3000
KEY_GAP = 0.001  # seconds between keys in the cases sent "1 ms apart"
STOP = 2.0  # seconds the reader is stopped in the case of 3000 keys
STOPPED_GAP = 0.0005  # seconds between those keys: all of them are sent while it is stopped


class Peer:
    """A program of the comparison: how to start it (a callable that returns a run.Session on
    its first screen's command line), its Down key, how many rows its highlight wraps after
    (None when it does not wrap) and the screen cells to leave out of comparisons (the clock)."""

    def __init__(self, name, start, down, wraps, skip=lambda row, column: False):
        self.name, self.start, self.down, self.wraps, self.skip = name, start, down, wraps, skip

    def final_screen(self, count):
        return slow_line.final_screen(self.start, self.down, count, self.wraps)

    def run(self, count, **how):
        return slow_line.run_case(self.start, [self.down] * count, self.skip, **how)


def measure(peers, progress=lambda message: None):
    """Every case for every program: {program name: {case: result}}."""
    results = {}
    for peer in peers:
        progress("slow line: %s ..." % peer.name)
        ends = {count: peer.final_screen(count) for count in (DOWNS, MANY_DOWNS)}
        results[peer.name] = {
            "merged": slow_line.merged_update(peer.start, peer.down, DOWNS),
            "slow": peer.run(DOWNS, rate=CHUNK, answers=True, expected=ends[DOWNS], gap=KEY_GAP),
            "stopped": peer.run(MANY_DOWNS, rate=CHUNK, answers=True, expected=ends[MANY_DOWNS],
                                gap=STOPPED_GAP, stopped_for=STOP),
            "mute_fast": peer.run(DOWNS, rate=None, answers=False, expected=ends[DOWNS],
                                  gap=KEY_GAP),
            "mute_slow": peer.run(DOWNS, rate=CHUNK, answers=False, expected=ends[DOWNS],
                                  gap=KEY_GAP),
        }
    return results


def seconds(value):
    return "%.2f s" % value if value is not None else "never"


def after_last_key(result):
    if result["final_at"] is None or result["last_key"] is None:
        return "never"
    return seconds(max(0.0, result["final_at"] - result["last_key"]))


def report_rows(results, wait_ms):
    """The table of the slow line and the notes under it."""
    names = list(results)
    merged = results[names[0]]["merged"]
    rows = ["The screen over a slow line (%d bytes every %d ms, about %d B/s), on TERM=xterm-256color, "
            "80 x 25, from the first screen. The far end answers ESC [ c only after it has read all "
            "that came before it, as a terminal does, except in the rows that say it never answers. "
            "Final screen: the one a fast terminal shows after the same keys (right: no key lost)." % (
                CHUNK, PERIOD * 1000, CHUNK / PERIOD), "",
            "| case | " + " | ".join(names) + " |",
            "|---|" + "---|" * len(names)]

    def row(label, cell):
        rows.append("| %s | %s |" % (label, " | ".join(cell(results[n]) for n in names)))

    def right(result):
        if result["timed_out"] and not result["right"]:
            return "not yet"  # the line was still busy after LIMIT seconds
        return "right" if result["right"] else "**WRONG**"
    row("%d Downs 1 ms apart: bytes (× one merged update of %d bytes)" % (DOWNS, merged),
        lambda r: "%d (%.1f ×)" % (r["slow"]["bytes"], r["slow"]["bytes"] / merged))
    row("%d Downs 1 ms apart: final screen, and when after the last key" % DOWNS,
        lambda r: "%s, %s" % (right(r["slow"]), after_last_key(r["slow"])))
    def after_resuming(result):
        if result["final_at"] is None:
            return "not within %.0f s" % LIMIT
        return seconds(max(0.0, result["final_at"] - result["resumed"]))
    row("%d Downs 0.5 ms apart, the reader stopped for %.0f s: final screen, and when after "
        "the reader resumed" % (MANY_DOWNS, STOP),
        lambda r: "%s, %s" % (right(r["stopped"]), after_resuming(r["stopped"])))
    row("%d Downs: bytes" % MANY_DOWNS, lambda r: "%d" % r["stopped"]["bytes"])
    row("%d Downs 1 ms apart, a fast reader that never answers: final screen, and when after "
        "the last key" % DOWNS, lambda r: "%s, %s" % (right(r["mute_fast"]), after_last_key(r["mute_fast"])))
    row("%d Downs 1 ms apart, 1000 B/s, never answers: bytes; final screen, and when after the "
        "last key" % DOWNS, lambda r: "%d; %s, %s" % (r["mute_slow"]["bytes"], right(r["mute_slow"]),
                                              after_last_key(r["mute_slow"])))
    ours = results[names[0]]
    targets = [
        ("%d Downs at most 3 × one merged update, the final screen right" % DOWNS,
         ours["slow"]["bytes"] <= 3 * merged and ours["slow"]["right"]),
        ("%d Downs: the final screen right within 0.5 s of the reader resuming" % MANY_DOWNS,
         ours["stopped"]["right"] and ours["stopped"]["final_at"] is not None and
         ours["stopped"]["final_at"] - ours["stopped"]["resumed"] <= 0.5),
        ("a reader that never answers: the final screen right, no wait past %d ms" % wait_ms,
         all(ours[case]["right"] and ours[case]["final_at"] is not None for case in
             ("mute_fast",)) and
         ours["mute_fast"]["final_at"] - ours["mute_fast"]["last_key"] <= wait_ms / 1000 + 0.1
         and ours["mute_slow"]["right"]),
    ]
    notes = ["Targets for %s: %s." % (names[0], "; ".join(
        "%s: %s" % (what, "**yes**" if ok else "**NO**") for what, ok in targets))]
    return rows, notes, all(ok for _, ok in targets)
