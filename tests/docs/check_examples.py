"""The lines the documents print as the program's output are what the program prints.

Each example names a page, the lines that page shows, and a command that gives them: the
command runs in an empty scratch directory with the files it needs, on a terminal of 80 x 25
where it needs one; its first lines (or those after the first) must be the page's lines, and
the page must still show them.

    python3 tests/docs/check_examples.py build/quorvax .
"""

import os
import subprocess
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
from checks import Scratch, track_table, write_file  # noqa: E402
import pty_program  # noqa: E402

SHORT = bytes(100)
NEW_TABLE = track_table()
# A text whose line 7 holds an unknown escape at column 23.
BAD_TEXT = b"#\n" * 6 + b"1\tABCDEFGHIJKLMNOPQRST\\q\t\t1\n"


class Example:
    """A page, the lines it prints, the command's arguments and what it needs; the page's lines
    are the program's first, or those after the first `after` lines."""

    def __init__(self, page, lines, args, files=None, stream="stderr", terminal=False,
                 stdout_to=None, read_only=(), directories=(), after=0):
        self.page, self.lines, self.args, self.after = page, lines, args, after
        self.files = files or {}
        self.stream, self.terminal, self.stdout_to = stream, terminal, stdout_to
        self.read_only, self.directories = read_only, directories


EXAMPLES = [
    Example("doc/command-line.md", ["quorvax: unrecognized option '--x'",
                                    "Try 'quorvax --help' for more information."], ["--x"]),
    Example("doc/command-line.md", ["quorvax: invalid option -- 'x'"], ["-x"]),
    Example("doc/command-line.md",
            ["quorvax: standard output: write error (no space left on device)"], ["--help"],
            stdout_to="/dev/full"),
    Example("doc/command-line.md", ["quorvax: NAME.!01: file not found"], ["-R", "NAME"],
            terminal=True),
    Example("README.md", ["quorvax: demo.txt:7:23: unknown escape \\q"],
            ["--import", "demo.txt", "DEMO.!01"], files={"demo.txt": BAD_TEXT}),
    Example("quorvax.1.in", ["# not a track file: 3 bytes, fewer than 976: 4F4B0A"],
            ["--textconv", "OK.!01"], files={"OK.!01": b"OK\n"}, stream="stdout"),
    Example("README.md", ["quorvax: SHORT.!01: 100 bytes; a track file has 976"], ["SHORT"],
            files={"SHORT.!01": SHORT}, terminal=True, after=1),
    Example("doc/file-safety.md", ["Runtime error 100 at read SHORT.!01.",
                                   "quorvax: SHORT.!01: 100 bytes; a track file has 976"],
            ["SHORT"], files={"SHORT.!01": SHORT}, terminal=True),
    Example("doc/file-safety.md", ["Runtime error 003 at create nodir/X.!01.",
                                   "quorvax: nodir/X.!01: there is no directory nodir"],
            ["nodir/X"], terminal=True),
    Example("quorvax.1.in", ["quorvax: BDIR.!01: is a directory"], ["BDIR"], terminal=True,
            directories=["BDIR.!01"], after=1),
    Example("doc/file-safety.md", ["Runtime error 005 at open DEMO.!02.",
                                   "quorvax: DEMO.!02: not writable; quorvax -R DEMO.!02 shows "
                                   "it read-only"],
            ["DEMO.!02"], files={"DEMO.!02": NEW_TABLE}, read_only=["DEMO.!02"], terminal=True),
]


def page_text(source, page):
    """The page as its reader sees the examples: a man page without its escapes."""
    with open(os.path.join(source, page), encoding="utf-8") as f:
        text = f.read()
    if page.endswith(".in"):
        text = text.replace("\\%", "").replace("\\-", "-").replace("\\(aq", "'")
    return text


def on_terminal(binary, args, cwd):
    """Runs the program on a pseudo-terminal of 80 x 25 and returns what it wrote on standard
    error, which is kept apart from the terminal."""
    read_end, write_end = os.pipe()
    env = dict(os.environ, TERM="xterm-256color", LANG="C.UTF-8", LC_ALL="C.UTF-8")
    with pty_program.Program([binary] + args, cwd, env, stderr=write_end) as program:
        os.close(write_end)
        program.wait_exit(timeout=10)  # reads the screen meanwhile: the program never waits on it
    with os.fdopen(read_end, "rb") as f:
        return f.read().decode("utf-8", "replace")


def run(binary, example, cwd):
    if example.terminal:
        return on_terminal(binary, example.args, cwd)
    stdout = open(example.stdout_to, "wb") if example.stdout_to else subprocess.PIPE
    try:
        result = subprocess.run([binary] + example.args, cwd=cwd, stdout=stdout,
                                stderr=subprocess.PIPE, stdin=subprocess.DEVNULL, timeout=10,
                                env=dict(os.environ, LC_ALL="C.UTF-8"))
    finally:
        if example.stdout_to:
            stdout.close()
    return (result.stdout if example.stream == "stdout" else result.stderr).decode()


def check(binary, source, example):
    """What is wrong with the example, or None."""
    text = page_text(source, example.page)
    for line in example.lines:
        if line not in text:
            return "%s no longer shows %r" % (example.page, line)
    with Scratch() as cwd:
        for name, data in example.files.items():
            write_file(os.path.join(cwd, name), data)
        for name in example.read_only:
            os.chmod(os.path.join(cwd, name), 0o444)
        for name in example.directories:
            os.mkdir(os.path.join(cwd, name))
        printed = run(binary, example, cwd).split("\n")
    got = printed[example.after:example.after + len(example.lines)]
    if got != example.lines:
        return "quorvax %s prints %r; %s shows %r" % (" ".join(example.args), got, example.page,
                                                      example.lines)
    return None


def main():
    binary, source = os.path.abspath(sys.argv[1]), sys.argv[2]
    failed = 0
    for example in EXAMPLES:
        problem = check(binary, source, example)
        if problem:
            failed += 1
            print("FAIL " + problem)
    print("ok   every example prints what its page shows" if not failed else
          "%d examples differ from their pages" % failed)
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
