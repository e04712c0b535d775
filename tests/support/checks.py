"""What the Python test scripts share, whatever they drive (the binary in tmux or on a pty, the
binary without a terminal, the scripts of scripts/): the failure a check raises, the run of a
script's checks, scratch directories, the bytes of files and of track tables, and whether strace
can trace here.

A script outside this folder puts it on its path first:
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
"""

import os
import shutil
import subprocess
import sys
import tempfile


class Failure(Exception):
    pass


def expect(condition, message):
    if not condition:
        raise Failure(message)


def sole_argument(name):
    """The script's one argument, as an absolute path; with any other count, the usage that
    names it `name`, and status 2."""
    if len(sys.argv) != 2:
        print("usage: %s %s" % (sys.argv[0], name), file=sys.stderr)
        sys.exit(2)
    return os.path.abspath(sys.argv[1])


def run_checks(checks, *arguments):
    """Runs each check(*arguments) in turn, reports each, and exits 1 when any failed: a broken
    check does not hide the checks after it."""
    failed = 0
    for check in checks:
        try:
            check(*arguments)
            print("ok   %s" % check.__name__)
        except (Failure, AssertionError) as error:
            failed += 1
            print("FAIL %s: %s" % (check.__name__, error))
        except Exception as error:
            failed += 1
            print("FAIL %s: %s: %s" % (check.__name__, type(error).__name__, error))
    sys.exit(1 if failed else 0)


class Scratch:
    """A temporary working directory, removed afterwards. Its name holds the running script's,
    so that one a killed test leaves behind tells whose it is."""

    def __enter__(self):
        script = os.path.splitext(os.path.basename(sys.argv[0]))[0]
        self.path = tempfile.mkdtemp(prefix="quorvax-%s-" % script)
        return self.path

    def __exit__(self, *exc):
        shutil.rmtree(self.path, ignore_errors=True)
        return False


def write_file(path, data):
    with open(path, "wb") as f:
        f.write(data)


def read_file(path):
    with open(path, "rb") as f:
        return f.read()


def track_table(entries=None):
    """The 976 bytes of a track table: entry n as entries[n] gives it (Track String and Reply
    String as bytes, MH), every other entry empty with MH 1, as the program creates them."""
    data = b""
    for n in range(1, 17):
        track, reply, mh = (entries or {}).get(n, (b"", b"", 1))
        data += track.ljust(20, b"\0") + reply.ljust(40, b"\0") + bytes([mh])
    return data


def track_strings(data):
    """The Track Strings of the 16 entries of a track file's bytes, each up to its first zero."""
    return [data[61 * i:61 * i + 20].split(b"\0")[0] for i in range(16)]


def strace_usable():
    """True when strace is installed and may trace a child here (a container may forbid
    ptrace): the checks that need it skip otherwise."""
    return shutil.which("strace") is not None and subprocess.run(
        ["strace", "-o", "/dev/null", "true"], stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL).returncode == 0
