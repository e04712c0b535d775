"""The command line: options, the end of options, and standard streams that are no terminal."""

import os
import pty
import subprocess
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import tmuxdrive as t  # noqa: E402


def run(binary, args, cwd, stdin=subprocess.DEVNULL):
    return subprocess.run([binary] + args, cwd=cwd, stdin=stdin, capture_output=True,
                          text=True, timeout=10)


def check_help_and_version(binary):
    with t.Scratch() as cwd:
        for option in ["--help", "-h"]:
            result = run(binary, [option], cwd)
            t.expect(result.returncode == 0, "%s: status %d" % (option, result.returncode))
            t.expect(result.stdout.startswith("Usage: quorvax") and result.stderr == "",
                     "%s: no usage on standard output" % option)
            for word in ["TRACKFILE", "F10", "Esc", "255"]:
                t.expect(word in result.stdout, "%s: the usage does not mention %s" %
                         (option, word))
        result = run(binary, ["--version"], cwd)
        t.expect(result.returncode == 0 and result.stdout == "Quorvax v1.1\n",
                 "--version gave %d %r" % (result.returncode, result.stdout))
        # Options act even after a name, and before any file is made.
        result = run(binary, ["NAME", "--version"], cwd)
        t.expect(result.returncode == 0 and result.stdout == "Quorvax v1.1\n",
                 "NAME --version gave %d %r" % (result.returncode, result.stdout))
        t.expect(os.listdir(cwd) == [], "options created files: %s" % os.listdir(cwd))


def check_unknown_options(binary):
    with t.Scratch() as cwd:
        for option in ["-x", "--frobnicate", "-", "-hx"]:
            result = run(binary, [option], cwd)
            t.expect(result.returncode == 1, "%s: status %d" % (option, result.returncode))
            t.expect(result.stdout == "" and "Usage: quorvax" in result.stderr,
                     "%s: the usage is not on standard error" % option)
        t.expect(os.listdir(cwd) == [], "unknown options created files: %s" % os.listdir(cwd))


def check_not_a_terminal(binary):
    with t.Scratch() as cwd:
        # Neither stream a terminal.
        result = run(binary, ["NAME"], cwd)
        t.expect(result.returncode == 1 and "terminal" in result.stderr,
                 "no terminal: status %d, %r" % (result.returncode, result.stderr))
        # Standard input a terminal, standard output a pipe.
        master, slave = pty.openpty()
        try:
            result = run(binary, ["NAME"], cwd, stdin=slave)
        finally:
            os.close(slave)
            os.close(master)
        t.expect(result.returncode == 1 and "terminal" in result.stderr and result.stdout == "",
                 "output to a pipe: status %d, %r" % (result.returncode, result.stderr))
        t.expect(os.listdir(cwd) == [], "files were created: %s" % os.listdir(cwd))


def check_unusable_terminal(binary):
    """No TERM, an unknown one, or one that cannot place the cursor: a message and status 1."""
    for term in [None, "nosuchterminal", "dumb"]:
        with t.Scratch() as cwd, t.Session(binary, ["NAME"], cwd=cwd, env={"TERM": term}) as s:
            status = s.exit_status()
            t.expect(status == 1, "TERM=%s: status %d" % (term, status))
            t.expect(any("terminal type" in line for line in s.lines()),
                     "TERM=%s: no message:\n%s" % (term, s.dump()))
            t.expect(os.listdir(cwd) == [], "TERM=%s: files were created" % term)


def check_end_of_options(binary):
    """After --, a name beginning with - is the track file."""
    with t.Scratch() as cwd, t.Session(binary, ["--", "-dash"], cwd=cwd) as s:
        t.wait_grid(s)
        s.wait_for(lambda: s.lines()[1][20:25].lower() == "-dash", "the name -dash in the header")
        created = os.listdir(cwd)
        t.expect(len(created) == 1 and created[0].lower() == "-dash.!01",
                 "files created: %s" % created)
        s.keys("Escape")
        t.expect(s.exit_status() == 0, "Esc did not end with 0")


if __name__ == "__main__":
    t.run_checks([check_help_and_version, check_unknown_options, check_not_a_terminal,
                  check_unusable_terminal, check_end_of_options])
