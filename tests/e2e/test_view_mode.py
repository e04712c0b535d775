"""View mode (-R, --view) of the real program: a file is shown and nothing is ever written.

A missing file ends the program with its message on standard error and status 2, creating
nothing; a read-only file is shown, and neither S, F10, an edit nor a signal changes its bytes or
its modification time or leaves any other file behind.
"""

import os
import signal
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import tmuxdrive as t  # noqa: E402


def check_missing_file(binary):
    for option in ["-R", "--view"]:
        with t.Scratch() as cwd:
            shell = ["-c", 'exec "$0" %s NOPE 2>err' % option, binary]
            with t.Session("sh", shell, cwd=cwd) as s:
                status = s.exit_status()
                t.expect(status == 2, "%s NOPE: status %d" % (option, status))
                t.expect(s.terminal_modes_restored(), "the terminal modes differ")
            err = t.read_file(os.path.join(cwd, "err"))
            t.expect(err == b"quorvax: NOPE.!01: file not found\n", "stderr holds %r" % err)
            t.expect(os.listdir(cwd) == ["err"], "files were created: %s" % os.listdir(cwd))


def start_read_only(binary, cwd):
    """FOO.!01 without write permission, with a tail; returns its bytes and mtime."""
    path = os.path.join(cwd, "FOO.!01")
    with open(path, "wb") as f:
        f.write(b"kept" + b"\0" * 972 + b"tail")
    os.chmod(path, 0o444)
    os.utime(path, ns=(1_500_000_000_000_000_000, 1_500_000_000_123_456_789))
    status = os.stat(path)
    return path, (t.read_file(path), status.st_mtime_ns)


def edit_first_cell(s):
    t.keep_edit_of_first_cell(s, "Z", "keptZ")
    s.wait_text(25, 1, t.BANNER_START + "* READ-ONLY")


def check_read_only_file_is_shown_and_never_written(binary):
    with t.Scratch() as cwd:
        path, before = start_read_only(binary, cwd)
        with t.Session(binary, ["-R", "FOO"], cwd=cwd) as s:
            t.wait_grid(s)
            t.wait_cell(s, 1, 1, "kept")
            s.wait_text(25, 1, t.BANNER_START + "  READ-ONLY")
            edit_first_cell(s)
            s.text("S")
            s.keys("L", "BSpace", "7", "Enter")  # a missing link: the bell, and link 1 stays
            s.wait_stable()
            t.wait_cell(s, 1, 1, "keptZ")
            s.keys("F10")
            status = s.exit_status()
            t.expect(status == 0, "F10 in view mode: status %d" % status)
            t.expect(s.terminal_modes_restored(), "the terminal modes differ")
        status = os.stat(path)
        t.expect((t.read_file(path), status.st_mtime_ns) == before, "FOO.!01 was written")
        t.expect(os.listdir(cwd) == ["FOO.!01"], "files were created: %s" % os.listdir(cwd))


def check_no_rescue_in_view_mode(binary):
    """An edit on screen, then a signal: the status of the signal, and no rescue file."""
    for number in [signal.SIGHUP, signal.SIGTERM]:
        with t.Scratch() as cwd:
            path, before = start_read_only(binary, cwd)
            shell = ["-c", 'exec "$0" --view FOO 2>err', binary]
            with t.Session("sh", shell, cwd=cwd) as s:
                t.wait_grid(s)
                edit_first_cell(s)
                os.kill(s.program_pid(), number)
                status = s.exit_status()
                name = signal.Signals(number).name
                t.expect(status == 128 + number, "%s: status %d" % (name, status))
            err = t.read_file(os.path.join(cwd, "err"))
            t.expect(err == b"", "%s: stderr holds %r" % (name, err))
            t.expect(sorted(os.listdir(cwd)) == ["FOO.!01", "err"],
                     "%s: files were created: %s" % (name, os.listdir(cwd)))
            status = os.stat(path)
            t.expect((t.read_file(path), status.st_mtime_ns) == before, "FOO.!01 was written")


if __name__ == "__main__":
    t.run_checks([check_missing_file, check_read_only_file_is_shown_and_never_written,
                  check_no_rescue_in_view_mode])
