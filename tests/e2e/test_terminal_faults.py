"""The terminal misbehaving: it goes away, sends Esc and Ctrl+C in one read, reports a huge size,
or gets a long paste. Each runs the program on a pseudo-terminal of its own."""

import os
import select
import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import pty_program  # noqa: E402
import tmuxdrive as t  # noqa: E402

STATUS_LINE = pty_program.STATUS_LINE


class PtyProgram(pty_program.Program):
    """The program (optionally under a shell command) on a pty of 80 x 25."""

    def __init__(self, binary, cwd, name="FAULT", shell=None):
        env = pty_program.environment(("TMUX", "ESCDELAY", "NO_COLOR"), {
            "TERM": "xterm-256color", "LANG": "C.UTF-8", "LC_ALL": "C.UTF-8"})
        argv = ["/bin/sh", "-c", shell + ' exec "$0" "$1"', binary, name] if shell else \
            [binary, name]
        super().__init__(argv, cwd, env)

    def read_until(self, wanted, timeout=5.0):
        """Reads until the bytes, or a match of the pattern, have come."""
        came = wanted.search if hasattr(wanted, "search") else lambda data: wanted in data
        deadline = time.time() + timeout
        while not came(self.output) and time.time() < deadline:
            if not self.pump(0.05):
                break
        t.expect(came(self.output), "%r never came: %r" % (wanted, self.output[-300:]))

    def vm_hwm_kib(self):
        with open("/proc/%d/status" % self.pid) as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
        return None

    def writes(self):
        with open("/proc/%d/io" % self.pid) as f:
            for line in f:
                if line.startswith("syscw:"):
                    return int(line.split()[1])
        return None


def check_end_of_terminal_with_hangup_ignored(binary):
    """The terminal closes while SIGHUP is ignored: the program ends as a hangup (129) within a
    second instead of reading end-of-file for ever, and the unsaved edit goes to the rescue
    file with its note on standard error."""
    with t.Scratch() as cwd:
        with PtyProgram(binary, cwd, shell="trap '' HUP; exec 2>err;") as p:
            p.read_until(STATUS_LINE)
            os.write(p.fd, b"\rgone")
            p.read_until(b"gone")
            os.write(p.fd, b"\x1b[21~")  # F10 of xterm: the edit reaches the table
            p.settle()
            os.close(p.fd)
            p.fd = None
            closed = time.time()
            status = p.wait_exit(timeout=3.0, drain=False)
            t.expect(status is not None, "the program still runs 3 s after its terminal closed")
            t.expect(status == 129, "exit status %s after the terminal closed" % status)
            t.expect(time.time() - closed < 1.0, "the program took %.2f s to end" %
                     (time.time() - closed))
        with open(os.path.join(cwd, "FAULT.!01"), "rb") as f:
            before = f.read()
        with open(os.path.join(cwd, "FAULT~.!01"), "rb") as f:
            rescued = f.read()
        t.expect(before[:4] == b"\0\0\0\0" and rescued == b"gone" + before[4:],
                 "FAULT~.!01 holds %r" % rescued[:20])
        with open(os.path.join(cwd, "err"), "rb") as f:
            err = f.read()
        t.expect(err == b"quorvax: unsaved edits of FAULT.!01 written to FAULT~.!01\n",
                 "stderr holds %r" % err)


def check_escape_then_break_in_one_read(binary):
    """Esc followed at once by Ctrl+C, in one write: the Ctrl+C is still the break."""
    with t.Scratch() as cwd, PtyProgram(binary, cwd) as p:
        p.read_until(STATUS_LINE)
        os.write(p.fd, b"\x1b\x03")
        status = p.wait_exit()
        t.expect(status == 255, "exit status %s after Esc and Ctrl+C" % status)
        t.expect(b"^C" in p.output, "no ^C after Esc and Ctrl+C")


def check_huge_window_size(binary):
    """A size of 10000 x 10000: the screen is drawn as at 80 x 25, the memory stays as small."""
    with t.Scratch() as cwd, PtyProgram(binary, cwd) as p:
        p.read_until(STATUS_LINE)
        before = p.vm_hwm_kib()
        p.output = b""
        p.resize(10000, 10000)
        p.read_until(STATUS_LINE, timeout=2.0)  # the whole screen drawn anew, at once
        after = p.vm_hwm_kib()
        t.expect(after - before < 1024, "peak memory grew from %d KiB to %d KiB" %
                 (before, after))
        os.write(p.fd, b"\x1b")
        t.expect(p.wait_exit() == 0, "Esc did not end the program at 10000 x 10000")


def check_paste_is_drawn_once(binary):
    """20,000 characters typed at once into a cell: all of them reach it, the first and the last
    as well (in overwrite mode a full cell keeps its first 19 and takes the last one typed), and
    nothing is drawn while keys wait, so the program writes a few times, not once per key."""
    with t.Scratch() as cwd, PtyProgram(binary, cwd) as p:
        path = os.path.join(cwd, "FAULT.!01")
        p.read_until(STATUS_LINE)
        os.write(p.fd, b"\r")
        p.read_until(b"\x1b[?25h")  # the cursor shows: the cell editor is open
        before = p.writes()
        paste = b"ab" + b"x" * 19997 + b"y"
        sent = 0
        while sent < len(paste):
            _, writable, _ = select.select([], [p.fd], [], 0.05)
            if writable:
                sent += os.write(p.fd, paste[sent:sent + 4096])
            p.pump(0)
        os.write(p.fd, b"\x1b[21~S")  # F10 keeps the edit, S saves the table
        expected = b"ab" + b"x" * 17 + b"y"

        def saved():
            with open(path, "rb") as f:
                return f.read(20) == expected

        deadline = time.time() + 10.0
        while not saved() and time.time() < deadline:
            p.pump(0.02)
        t.expect(saved(), "the cell did not get the paste: the file starts %r" %
                 open(path, "rb").read(20))
        writes = p.writes() - before
        t.expect(writes < 50, "%d writes for a paste of 20,000 characters" % writes)

if __name__ == "__main__":
    t.run_checks([check_end_of_terminal_with_hangup_ignored, check_escape_then_break_in_one_read,
                  check_huge_window_size, check_paste_is_drawn_once])
