"""The command line: options, the end of options, and standard streams that are no terminal."""

import os
import pty
import re
import shlex
import subprocess
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import tmuxdrive as t  # noqa: E402


SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
TRY_HELP = "Try 'quorvax --help' for more information.\n"


def run(binary, args, cwd, stdin=subprocess.DEVNULL):
    return subprocess.run([binary] + args, cwd=cwd, stdin=stdin, capture_output=True,
                          text=True, timeout=10, env=dict(os.environ, LC_ALL="C"))


def version_text():
    return "quorvax %s\n" % t.VERSION


# Command lines that are answered without a terminal: (arguments, status, what standard output
# begins with, standard error exactly). The messages are getopt's own, named after the program
# however it was started. --version and --view share "--v", which is ambiguous; every other
# abbreviation names one option.
COMMAND_LINES = [
    (["--help"], 0, "Usage: quorvax", ""),
    (["-h"], 0, "Usage: quorvax", ""),
    (["--he"], 0, "Usage: quorvax", ""),
    (["--version"], 0, version_text(), ""),
    (["--vers"], 0, version_text(), ""),
    (["NAME", "--version"], 0, version_text(), ""),  # options act after a name too
    (["--version", "--frobnicate"], 0, version_text(), ""),  # the first option acts
    (["-hx"], 0, "Usage: quorvax", ""),
    (["--frobnicate"], 1, "", "quorvax: unrecognized option '--frobnicate'\n" + TRY_HELP),
    (["NAME", "--x"], 1, "", "quorvax: unrecognized option '--x'\n" + TRY_HELP),
    (["-x"], 1, "", "quorvax: invalid option -- 'x'\n" + TRY_HELP),
    (["-xh"], 1, "", "quorvax: invalid option -- 'x'\n" + TRY_HELP),
    (["--help=yes"], 1, "", "quorvax: option '--help' doesn't allow an argument\n" + TRY_HELP),
    (["--import"], 1, "", "quorvax: option '--import' requires an argument\n" + TRY_HELP),
    (["--v"], 1, "",
     "quorvax: option '--v' is ambiguous; possibilities: '--version' '--view'\n" + TRY_HELP),
    (["-R", "--import", "T", "X"], 1, "",
     "quorvax: --view writes nothing, so it cannot go with --import\n" + TRY_HELP),
    (["--dump"], 1, "", "quorvax: --dump takes one or more TRACKFILEs\n" + TRY_HELP),
    (["--textconv"], 1, "", "quorvax: --textconv takes one or more TRACKFILEs\n" + TRY_HELP),
    (["--textconv", "--import", "T", "X"], 1, "",
     "quorvax: --textconv cannot go with --import\n" + TRY_HELP),
    (["--import", "T"], 1, "", "quorvax: --import TEXT takes exactly one TRACKFILE\n" + TRY_HELP),
    # After "--" nothing is an option: "--help" is the name, and the program wants a terminal.
    (["--", "--help"], 1, "", "quorvax: standard input and output must be a terminal\n"),
]


def check_command_lines(binary):
    for args, status, out, err in COMMAND_LINES:
        with t.Scratch() as cwd:
            result = run(binary, args, cwd)
            t.expect((result.returncode, result.stderr) == (status, err),
                     "%s: status %d, stderr %r; expected %d, %r" %
                     (args, result.returncode, result.stderr, status, err))
            t.expect(result.stdout.startswith(out) and (out or not result.stdout),
                     "%s: stdout %r does not begin with %r" % (args, result.stdout[:80], out))
            t.expect(os.listdir(cwd) == [], "%s created files: %s" % (args, os.listdir(cwd)))


def check_output_that_cannot_be_written(binary):
    """--help, --version and --dump to a full disk or a closed stream: one message, status 1."""
    cases = [(">/dev/full", "no space left on device"), (">&-", "bad file descriptor")]
    for option in ["--help", "--version", "--dump T.!01"]:
        for redirection, reason in cases:
            script = 'printf "%%976s" "" >T.!01; exec "$0" %s %s' % (option, redirection)
            with t.Scratch() as cwd:
                result = subprocess.run(["sh", "-c", script, binary], capture_output=True,
                                        text=True, timeout=10, cwd=cwd,
                                        env=dict(os.environ, LC_ALL="C"))
            expected = "quorvax: standard output: write error (%s)\n" % reason
            t.expect((result.returncode, result.stderr) == (1, expected),
                     "%s %s: status %d, stderr %r" %
                     (option, redirection, result.returncode, result.stderr))


def help_options(help_text):
    """The long options that --help lists, as {"--help": "-h", "--version": None}."""
    options = {}
    for line in help_text.split("\n"):
        match = re.match(r"  (?:(-\w), )?\s*(--[a-z][a-z-]*)", line)
        if match:
            options[match.group(2)] = match.group(1)
    return options


def man_page_options():
    """The options that the man page's OPTIONS section describes, in the same form."""
    with open(os.path.join(SOURCE, "quorvax.1.in")) as f:
        page = f.read()
    section = page.split("\n.SH OPTIONS\n", 1)[1].split("\n.SH ", 1)[0]
    options = {}
    lines = section.split("\n")
    for tag in (lines[i + 1] for i, line in enumerate(lines) if line.startswith(".TP")):
        names = re.findall(r"\\-(\\-[a-z][a-z-]*|\w)", tag)
        long_names = [n.replace("\\-", "-") for n in names if n.startswith("\\-")]
        short_names = ["-" + n for n in names if not n.startswith("\\-")]
        for name in long_names:
            options["-" + name] = short_names[0] if short_names else None
    return options


def check_help_text(binary):
    """--help: within 80 columns, every option, the keys, the statuses, then where to read more."""
    with t.Scratch() as cwd:
        result = run(binary, ["--help"], cwd)
    text = result.stdout
    lines = text.rstrip("\n").split("\n")
    too_wide = [line for line in lines if len(line) > 80]
    t.expect(not too_wide, "--help lines wider than 80 columns: %s" % too_wide)
    t.expect(lines[-2] == "Full documentation: man quorvax", "--help ends with %r" % lines[-2:])
    bugs = re.fullmatch(r"Report bugs to: (\S+@\S+)", lines[-1])
    t.expect(bugs is not None, "the last line of --help is %r, not where to report bugs" %
             lines[-1])
    with open(os.path.join(SOURCE, "CMakeLists.txt")) as f:
        address = re.search(r'set\(QUORVAX_BUG_ADDRESS "(.*)"\)', f.read()).group(1)
    t.expect(bugs is None or bugs.group(1) == address,
             "--help reports bugs to %s, CMakeLists.txt names %s" % (bugs.group(1), address))
    for word in ["TRACKFILE", "Enter", "F10", "Esc", "Exit status:", "255", "128+N", "101"]:
        t.expect(word in text, "--help does not mention %s" % word)
    listed = help_options(text)
    t.expect(listed.get("--help") == "-h" and "--version" in listed,
             "--help lists %s" % listed)
    described = man_page_options()
    t.expect(listed == described, "--help lists %s, the man page describes %s" %
             (listed, described))


COMPLETION_SETUP = """
source /usr/share/bash-completion/bash_completion
source "$COMPLETION"
complete_words() {
  COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  _comp_quorvax quorvax "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  printf '%s\\n' "${COMPREPLY[@]}" | sort
}
"""


def check_bash_completion(binary):
    """Options from --help; for a name, the track files (*.!*) and directories."""
    library = "/usr/share/bash-completion/bash_completion"
    t.expect(os.path.exists(library), "bash-completion is not installed (%s)" % library)
    # (words on the line, the last one being completed; the completions expected)
    cases = [
        (["quorvax", ""], ["-dash.!01", "DEMO.!01", "DEMO.!02", "folder", "x.!AB"]),
        (["quorvax", "D"], ["DEMO.!01", "DEMO.!02"]),
        (["quorvax", "--ver"], ["--version"]),
        (["quorvax", "--", "-"], ["-dash.!01"]),
        (["quorvax", "-h", "x"], ["x.!AB"]),
        (["quorvax", "--import", "O"], ["OTHER.TXT"]),  # TEXT may be any file
        (["quorvax", "--import=O"], ["OTHER.TXT"]),
        (["quorvax", "--import", "t.txt", "D"], ["DEMO.!01", "DEMO.!02"]),
    ]
    with t.Scratch() as cwd:
        for name in ["DEMO.!01", "DEMO.!02", "x.!AB", "OTHER.TXT", "DEMO", "-dash.!01"]:
            open(os.path.join(cwd, name), "wb").close()
        os.mkdir(os.path.join(cwd, "folder"))
        with t.Scratch() as bindir:
            os.symlink(binary, os.path.join(bindir, "quorvax"))
            env = dict(os.environ, PATH=bindir + os.pathsep + os.environ["PATH"],
                       COMPLETION=os.path.join(SOURCE, "dist", "quorvax.bash"), LC_ALL="C")
            for words, expected in cases:
                script = COMPLETION_SETUP + "complete_words " + " ".join(
                    shlex.quote(word) for word in words)
                result = subprocess.run(["bash", "-c", script], cwd=cwd, env=env,
                                        capture_output=True, text=True, timeout=20)
                got = [line for line in result.stdout.split("\n") if line]
                t.expect(got == sorted(expected), "completing %s gave %s, expected %s (%s)" %
                         (words, got, sorted(expected), result.stderr.strip()))
            # Every long option of --help is offered after "--".
            result = subprocess.run(["bash", "-c", COMPLETION_SETUP + "complete_words quorvax --"],
                                    cwd=cwd, env=env, capture_output=True, text=True, timeout=20)
            offered = set(option.rstrip("=") for option in result.stdout.split())
            listed = set(help_options(run(binary, ["--help"], cwd).stdout))
            t.expect(listed <= offered, "completion offers %s, --help lists %s" %
                     (sorted(offered), sorted(listed)))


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
            message = 'quorvax: cannot use the terminal type "%s" for a full screen' % (term or "")
            t.expect(any(line.rstrip() == message for line in s.lines()),
                     "TERM=%s: no message %r:\n%s" % (term, message, s.dump()))
            t.expect(os.listdir(cwd) == [], "TERM=%s: files were created" % term)


def check_hostile_terminal_type(binary):
    """A TERM holding escape sequences reaches standard error in a visible form, never raw."""
    hostile = "\x1b]2;owned\x07\x1b[2J"
    master, slave = pty.openpty()
    try:
        with t.Scratch() as cwd:
            result = subprocess.run([binary, "NAME"], cwd=cwd, stdin=slave, stdout=slave,
                                    stderr=subprocess.PIPE, timeout=10,
                                    env=dict(os.environ, TERM=hostile))
    finally:
        os.close(slave)
        os.close(master)
    t.expect(result.returncode == 1, "hostile TERM: status %d" % result.returncode)
    t.expect(b"\x1b" not in result.stderr and b"\x07" not in result.stderr,
             "hostile TERM reached standard error raw: %r" % result.stderr)
    t.expect(b'"\\e]2;owned\\x07\\e[2J"' in result.stderr,
             "hostile TERM not shown visibly: %r" % result.stderr)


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
    t.run_checks([check_command_lines, check_output_that_cannot_be_written, check_help_text,
                  check_bash_completion, check_not_a_terminal, check_unusable_terminal,
                  check_hostile_terminal_type, check_end_of_options])
