"""The program on a pseudo-terminal of its own, for the checks that read its bytes straight from
the line rather than through tmux: the sequences it sends, what pyte shows of them, a terminal
that answers, misbehaves or goes away.

The window has its size before the program's first instant, the child never returns into the
test's code (a failed exec ends it with 127), and close() ends and reaps whatever is left of it.
"""

import fcntl
import os
import pty
import re
import select
import signal
import struct
import termios
import time

# What emulators and multiplexers put into the environment, which changes what the program sends
# (repeats inside tmux, cursor shapes where the entry lacks Ss, erases in kitty).
EMULATOR_MARKS = ("TMUX", "STY", "KITTY_WINDOW_ID", "ALACRITTY_WINDOW_ID", "ALACRITTY_LOG",
                  "MLTERM", "XTERM_VERSION", "COLORTERM", "TERM_PROGRAM", "VTE_VERSION",
                  "KONSOLE_VERSION", "WT_SESSION")
# What a user sets for the program: the Esc delay and monochrome.
USER_SETTINGS = ("ESCDELAY", "NO_COLOR")
# The end of the first screen: the grid's keys on the status line, or for a file the program has
# just created, its name there.
STATUS_LINE = re.compile(rb"Esc quit|New file \w+\.!\d\d")


def environment(drop, values, drop_locale=False):
    """This process's environment without the variables named in `drop` (and, with
    drop_locale, every LC_ one), with the dictionary `values` set over it."""
    env = {k: v for k, v in os.environ.items()
           if k not in drop and not (drop_locale and k.startswith("LC_"))}
    env.update(values)
    return env


def set_size(fd, columns, rows):
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))


def receive(fd, wait):
    """What the program wrote within `wait` seconds: b"" when nothing came, None once the line
    is closed (EIO once the program's side is gone and nothing is left to read)."""
    if not select.select([fd], [], [], wait)[0]:
        return b""
    try:
        data = os.read(fd, 65536)
    except OSError:
        return None
    return data or None


def kill_and_reap(pid):
    """SIGKILL, then waits for the end; nothing when the process was reaped already."""
    try:
        os.kill(pid, signal.SIGKILL)
        os.waitpid(pid, 0)
    except (ProcessLookupError, ChildProcessError):
        pass


class Program:
    """argv in `cwd` with exactly the environment `env`, on a pty of `columns` x `rows`; its
    standard error goes to the descriptor `stderr` when one is given, else to the pty. What
    pump() reads is kept whole in `output` and fed to `stream` (emulator.attach's) when there is
    one. `status` is the exit status once wait_exit() has seen the end. A check that closes `fd`
    itself sets `fd` to None."""

    def __init__(self, argv, cwd, env, columns=80, rows=25, stream=None, stderr=None):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            try:
                set_size(0, columns, rows)
                if stderr is not None:
                    os.dup2(stderr, 2)
                os.chdir(cwd)
                os.execve(argv[0], argv, env)
            finally:
                os._exit(127)
        self.stream = stream
        self.output = b""
        self.status = None

    def receive(self, wait):
        return receive(self.fd, wait)

    def keep(self, data):
        self.output += data
        if self.stream is not None:
            self.stream.feed(data)

    def pump(self, wait):
        """Reads what came within `wait` seconds; False once the line is closed."""
        data = self.receive(wait)
        if data is None:
            return False
        self.keep(data)
        return True

    def settle(self, quiet=0.3, timeout=10.0):
        """Reads until the program has written nothing for `quiet` seconds."""
        deadline = time.time() + timeout
        while time.time() < deadline and select.select([self.fd], [], [], quiet)[0]:
            if not self.pump(0):
                break

    def read_to_end(self, timeout=5.0):
        """Reads what the terminal still holds after the program ended, to its end: the program
        may be reaped before its last bytes are read."""
        deadline = time.time() + timeout
        while self.fd is not None and time.time() < deadline:
            data = self.receive(0.05)
            if data is None:
                return
            self.keep(data)

    def wait_exit(self, timeout=5.0, drain=True):
        """The exit status (128 + N after signal N), or None when it did not end in time. With
        drain, the terminal is read meanwhile, and to its end once the program has ended."""
        if self.status is not None:
            return self.status
        deadline = time.time() + timeout
        while time.time() < deadline:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid == self.pid:
                self.status = os.waitstatus_to_exitcode(status)
                if self.status < 0:
                    self.status = 128 - self.status
                if drain:
                    self.read_to_end()
                return self.status
            if drain and self.fd is not None:
                self.pump(0.01)
            else:
                time.sleep(0.01)
        return None

    def resize(self, columns, rows):
        set_size(self.fd, columns, rows)  # the kernel sends the program SIGWINCH

    def close(self):
        if self.status is None:
            kill_and_reap(self.pid)
        if self.fd is not None:
            os.close(self.fd)
            self.fd = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False
