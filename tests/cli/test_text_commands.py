"""--dump and --import of the real binary: byte-for-byte round trips, the statuses and messages of
failed steps, files left as they were after a mistake, --textconv, and a git history read
through it.

Usage: test_text_commands.py QUORVAX_BINARY. Needs no terminal; git and prlimit are used when
installed (both are on the CI machine)."""

import os
import random
import shutil
import stat
import subprocess
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from checks import (Failure, Scratch, expect, read_file, run_checks,  # noqa: E402
                    sole_argument, strace_usable, track_table, write_file)

TABLE = 976
BINARY = None


def quorvax(args, cwd, stdin=b"", prefix=(), env=None):
    """Runs the binary without a terminal and without TERM; stdout and stderr as bytes."""
    environment = {k: v for k, v in os.environ.items() if k != "TERM"}
    environment.update(env or {})
    return subprocess.run(list(prefix) + [BINARY] + args, cwd=cwd, input=stdin,
                          capture_output=True, timeout=20, env=environment)


def text_of(entries):
    """A right text: entry n as given in entries[n] (TRACK, REPLY, MH), the others empty."""
    lines = []
    for n in range(1, 17):
        track, reply, mh = entries.get(n, ("", "", 1))
        lines.append("%d\t%s\t%s\t%d\n" % (n, track, reply, mh))
    return "".join(lines).encode()


def random_image(rng):
    special = [0, 9, 10, 13, 27, 92, 127, 128, 174, 176, 254, 255]
    size = TABLE if rng.random() < 0.6 else rng.randint(TABLE + 1, 3000)
    return bytes(rng.choice(special) if rng.random() < 0.3 else
                 0 if rng.random() < 0.3 else rng.randrange(256) for _ in range(size))


def file_state(path):
    status = os.lstat(path)
    return (read_file(path), status.st_ino, status.st_mode, status.st_mtime_ns, status.st_size)


def check_round_trip():
    """Any image, also of a longer file: dump then import gives back every byte, in any locale."""
    rng = random.Random(13)
    with Scratch() as cwd:
        for round in range(40):
            image = random_image(rng)
            write_file(os.path.join(cwd, "T.!01"), image)
            dumped = quorvax(["--dump", "T.!01"], cwd)
            expect(dumped.returncode == 0 and dumped.stderr == b"",
                   "round %d: dump gave %d %r" % (round, dumped.returncode, dumped.stderr))
            plain_locale = quorvax(["--dump", "T.!01"], cwd, env={"LC_ALL": "C", "LANG": "C"})
            expect(plain_locale.stdout == dumped.stdout, "round %d: the locale changed the text"
                   % round)
            dumped.stdout.decode("utf-8")  # the text is UTF-8 whatever the locale

            # Into a new file: exactly the table.
            write_file(os.path.join(cwd, "dump.txt"), dumped.stdout)
            result = quorvax(["--import", "dump.txt", "NEW.!01"], cwd)
            expect(result.returncode == 0, "round %d: import gave %d %r"
                   % (round, result.returncode, result.stderr))
            expect(read_file(os.path.join(cwd, "NEW.!01")) == image[:TABLE],
                   "round %d: the new file differs" % round)
            os.remove(os.path.join(cwd, "NEW.!01"))

            # From standard input over the same file with its table cleared: the tail is kept.
            write_file(os.path.join(cwd, "T.!01"), bytes(TABLE) + image[TABLE:])
            result = quorvax(["--import", "-", "T.!01"], cwd, stdin=dumped.stdout)
            expect(result.returncode == 0, "round %d: import from standard input gave %d %r"
                   % (round, result.returncode, result.stderr))
            expect(read_file(os.path.join(cwd, "T.!01")) == image,
                   "round %d: the file of %d bytes differs" % (round, len(image)))


def check_dump_form():
    """One file: its lines only; several: a name line before each, an empty line between."""
    with Scratch() as cwd:
        write_file(os.path.join(cwd, "A.!01"), track_table())
        write_file(os.path.join(cwd, "A.!02"), track_table() + b"tail")
        one = quorvax(["--dump", "A.!01"], cwd)
        expect(one.stdout == text_of({}), "one file: %r" % one.stdout)
        both = quorvax(["--dump", "A.!01", "A.!02"], cwd)
        expect(both.returncode == 0, "two files: status %d" % both.returncode)
        expected = (b"# A.!01\n" + text_of({}) + b"\n# A.!02\n" + text_of({}) +
                    b"# 4 bytes after the table\n")
        expect(both.stdout == expected, "two files:\n%s" % both.stdout.decode())
        # A name the terminal would act on is shown in a visible form.
        write_file(os.path.join(cwd, "odd\x1b[2J"), track_table())
        odd = quorvax(["--dump", "odd\x1b[2J", "A.!01"], cwd)
        expect(odd.stdout.startswith(b"# odd\\e[2J\n") and b"\x1b" not in odd.stdout,
               "a name with Esc: %r" % odd.stdout[:20])


def check_dump_failures():
    """Each failure: a message naming the file, the file error code; the other files still go."""
    with Scratch() as cwd:
        write_file(os.path.join(cwd, "GOOD.!01"), track_table())
        write_file(os.path.join(cwd, "SHORT.!01"), track_table()[:-1])
        write_file(os.path.join(cwd, "EMPTY.!01"), b"")
        os.mkdir(os.path.join(cwd, "DIR.!01"))
        os.mkfifo(os.path.join(cwd, "FIFO.!01"))
        write_file(os.path.join(cwd, "READONLY.!01"), track_table())
        os.chmod(os.path.join(cwd, "READONLY.!01"), 0o444)
        cases = [  # name, status, message
            ("X.!01", 2, "file not found"),
            ("nodir/X.!01", 3, "path not found"),
            ("GOOD.!01/X", 3, "path not found (not a directory)"),
            ("SHORT.!01", 100, "short read"),
            ("EMPTY.!01", 100, "short read"),
            ("DIR.!01", 5, "access denied (is a directory)"),
            ("FIFO.!01", 5, "access denied (not a plain file)"),
        ]
        for name, status, message in cases:
            result = quorvax(["--dump", name], cwd)
            expect(result.returncode == status and result.stdout == b"",
                   "%s: status %d, output %r" % (name, result.returncode, result.stdout))
            expect(result.stderr == ("quorvax: %s: %s\n" % (name, message)).encode(),
                   "%s: message %r" % (name, result.stderr))
        result = quorvax(["--dump", "READONLY.!01"], cwd)
        expect(result.returncode == 0 and result.stdout == text_of({}),
               "a read-only file: %d %r" % (result.returncode, result.stderr))

        # Several files: the status of the first failure, every good file dumped.
        result = quorvax(["--dump", "GOOD.!01", "SHORT.!01", "X.!01", "READONLY.!01"], cwd)
        expect(result.returncode == 100, "several: status %d" % result.returncode)
        expect(result.stdout == b"# GOOD.!01\n" + text_of({}) + b"\n# READONLY.!01\n" +
               text_of({}), "several: output\n%s" % result.stdout.decode())
        expect(result.stderr == b"quorvax: SHORT.!01: short read\n"
               b"quorvax: X.!01: file not found\n", "several: messages %r" % result.stderr)
        expect(sorted(os.listdir(cwd)) == ["DIR.!01", "EMPTY.!01", "FIFO.!01", "GOOD.!01",
                                           "READONLY.!01", "SHORT.!01"],
               "dump changed the directory: %s" % os.listdir(cwd))
        if os.path.exists("/dev/full"):
            result = subprocess.run([BINARY, "--dump", "GOOD.!01"], cwd=cwd,
                                    stdout=open("/dev/full", "wb"), stderr=subprocess.PIPE)
            expect(result.returncode == 1 and result.stderr ==
                   b"quorvax: standard output: write error (no space left on device)\n",
                   "output to a full disk: %d %r" % (result.returncode, result.stderr))


def check_names_taken_literally():
    """No BASE.!NN forming and no other letter case: the name is the file."""
    with Scratch() as cwd:
        write_file(os.path.join(cwd, "DEMO.!01"), track_table())
        before = file_state(os.path.join(cwd, "DEMO.!01"))
        for name in ["demo.!01", "DEMO"]:
            result = quorvax(["--dump", name], cwd)
            expect(result.returncode == 2, "--dump %s: status %d" % (name, result.returncode))
        write_file(os.path.join(cwd, "t.txt"), text_of({1: ("lower", "", 1)}))
        result = quorvax(["--import", "t.txt", "demo.!01"], cwd)
        expect(result.returncode == 0, "import into demo.!01: %d" % result.returncode)
        expect(read_file(os.path.join(cwd, "demo.!01"))[:5] == b"lower", "demo.!01 not written")
        expect(file_state(os.path.join(cwd, "DEMO.!01")) == before, "DEMO.!01 was changed")
        result = quorvax(["--import", "t.txt", "NAME"], cwd)
        expect(result.returncode == 0 and os.path.exists(os.path.join(cwd, "NAME")) and
               not os.path.exists(os.path.join(cwd, "NAME.!01")), "NAME was not taken as it is")


def check_mistakes_leave_the_file():
    """A mistake: file:line:column and status 1; the track file is not touched or created."""
    good = text_of({})
    lines = good.split(b"\n")
    cases = [  # the text, where, message start
        (good.replace(b"7\t\t\t1", b"7\t\t\tseven"), b"7:5", b"MH is not a decimal number"),
        (b"# from a dump\n\n" + good.replace(b"3\t\t", b"3\t\\q\t"), b"5:3", b"unknown escape"),
        (b"\n".join(lines[:15]) + b"\n", b"16:1", b"fewer than 16 entries"),
        (good + b"17\t\t\t1\n", b"17:1", b"more than 16 entries"),
        (good.replace(b"2\t\t\t1", b"2\t\t\t1\t"), b"2:6", b"too many tabs"),
        (good.replace(b"9\t\t", b"9\t\xff\t"), b"9:3", b"invalid UTF-8"),
        (good.replace(b"\t", b"    "), b"1:2", b"fields are separated by tabs, not blanks\n"),
        (b"\xef\xbb\xbf" + good, b"1:1",
         b"byte-order mark at the start of the text: the text form has none\n"),
    ]
    with Scratch() as cwd:
        track = os.path.join(cwd, "KEEP.!01")
        write_file(track, track_table() + b"tail")
        os.utime(track, ns=(1_000_000_000, 1_000_000_000))
        before = file_state(track)
        for text, where, message in cases:
            write_file(os.path.join(cwd, "bad.txt"), text)
            result = quorvax(["--import", "bad.txt", "KEEP.!01"], cwd)
            expect(result.returncode == 1, "%s: status %d" % (where, result.returncode))
            expect(result.stderr.startswith(b"quorvax: bad.txt:" + where + b": " + message),
                   "%s: message %r" % (where, result.stderr))
            expect(file_state(track) == before, "%s: the track file changed" % where)
            result = quorvax(["--import", "-", "NEW.!01"], cwd, stdin=text)
            expect(result.returncode == 1 and result.stderr.startswith(
                b"quorvax: (standard input):" + where + b": " + message),
                "%s from standard input: %d %r" % (where, result.returncode, result.stderr))
            expect(not os.path.exists(os.path.join(cwd, "NEW.!01")),
                   "%s: a file was created" % where)


def check_import_writes_like_a_save():
    """An existing file keeps its tail, permissions and links; a missing one gets 976 bytes."""
    text = text_of({1: ("NEW", "reply", 7)})
    with Scratch() as cwd:
        path = lambda name: os.path.join(cwd, name)  # noqa: E731
        write_file(path("t.txt"), text)
        quorvax(["--import", "t.txt", "NEW.!01"], cwd)
        table = read_file(path("NEW.!01"))
        expect(len(table) == TABLE and table[:3] == b"NEW" and table[60] == 7,
               "the new file: %r" % table[:64])

        write_file(path("LONG.!01"), bytes(range(256)) * 8)
        os.chmod(path("LONG.!01"), 0o640)
        os.link(path("LONG.!01"), path("HARD.!01"))
        os.symlink("LONG.!01", path("SOFT.!01"))
        inode = os.stat(path("LONG.!01")).st_ino
        result = quorvax(["--import", "t.txt", "SOFT.!01"], cwd)
        expect(result.returncode == 0, "through a symlink: %d %r" % (result.returncode,
                                                                     result.stderr))
        expect(os.path.islink(path("SOFT.!01")), "the symlink was replaced")
        status = os.stat(path("LONG.!01"))
        expect(status.st_ino == inode and stat.S_IMODE(status.st_mode) == 0o640,
               "the file was replaced or its permissions changed")
        expect(read_file(path("HARD.!01")) == table + (bytes(range(256)) * 8)[TABLE:],
               "the hard link does not show the new table with the old tail")

        write_file(path("EXACT.!01"), bytes(range(256)) * 3 + bytes(TABLE - 768))
        result = quorvax(["--import", "t.txt", "EXACT.!01"], cwd)
        exact = read_file(path("EXACT.!01"))
        expect(result.returncode == 0 and exact == table,
               "a file of 976 bytes: %d, %r" % (result.returncode, exact[:8]))


def without_leak_check():
    """The environment for a sanitizer build under ptrace, where the leak check cannot run."""
    options = os.environ.get("ASAN_OPTIONS")
    return {"ASAN_OPTIONS": (options + ":" if options else "") + "detect_leaks=0"}


def check_import_failures():
    """A failed step: its code and message, and the file as it was (or no file)."""
    with Scratch() as cwd:
        path = lambda name: os.path.join(cwd, name)  # noqa: E731
        write_file(path("t.txt"), text_of({1: ("NEW", "", 1)}))
        write_file(path("RO.!01"), track_table())
        os.chmod(path("RO.!01"), 0o444)
        os.mkdir(path("DIR.!01"))
        os.mkfifo(path("FIFO.!01"))
        os.symlink("missing-target", path("DANGLING.!01"))
        # Files that are no track files, which the editor refuses to open: never extended.
        write_file(path("SMALL.!01"), b"x" * 100)
        write_file(path("ALMOST.!01"), b"x" * (TABLE - 1))
        write_file(path("EMPTY.!01"), b"")
        # The text itself as the track file, under its own name and under a second link.
        write_file(path("self.txt"), text_of({1: ("SELF", "", 1)}))
        os.link(path("self.txt"), path("SELF.!01"))
        cases = [  # text, track file, status, message
            # Root passes open() and meets the missing write bits; a normal user's open() fails.
            ("t.txt", "RO.!01", 5, "quorvax: RO.!01: access denied (%s)" %
             ("read-only file" if os.geteuid() == 0 else "permission denied")),
            ("t.txt", "DIR.!01", 5, "quorvax: DIR.!01: access denied (is a directory)"),
            ("t.txt", "FIFO.!01", 5, "quorvax: FIFO.!01: access denied (not a plain file)"),
            ("t.txt", "DANGLING.!01", 5, "quorvax: DANGLING.!01: access denied (file exists)"),
            ("t.txt", "nodir/X.!01", 3, "quorvax: nodir/X.!01: path not found"),
            ("none.txt", "X.!01", 2, "quorvax: none.txt: file not found"),
            ("DIR.!01", "X.!01", 5, "quorvax: DIR.!01: access denied (is a directory)"),
            ("t.txt", "SMALL.!01", 100, "quorvax: SMALL.!01: short read"),
            ("t.txt", "ALMOST.!01", 100, "quorvax: ALMOST.!01: short read"),
            ("t.txt", "EMPTY.!01", 100, "quorvax: EMPTY.!01: short read"),
            ("self.txt", "self.txt", 1, "quorvax: self.txt and self.txt are the same file"),
            ("self.txt", "SELF.!01", 1, "quorvax: self.txt and SELF.!01 are the same file"),
        ]
        for text, track, status, message in cases:
            before = sorted(os.listdir(cwd))
            kept = file_state(path(track)) if os.path.isfile(path(track)) else None
            result = quorvax(["--import", text, track], cwd)
            expect(result.returncode == status, "%s: status %d" % (track, result.returncode))
            expect(result.stderr == (message + "\n").encode(), "%s: %r" % (track, result.stderr))
            expect(sorted(os.listdir(cwd)) == before, "%s: the directory changed" % track)
            if kept is not None:
                expect(file_state(path(track)) == kept, "%s: the file changed" % track)

        # The same file as standard input.
        kept = file_state(path("SELF.!01"))
        with open(path("SELF.!01"), "rb") as same:
            result = subprocess.run([BINARY, "--import", "-", "SELF.!01"], cwd=cwd, stdin=same,
                                    capture_output=True, timeout=20)
        expect(result.returncode == 1 and result.stderr ==
               b"quorvax: (standard input) and SELF.!01 are the same file\n",
               "standard input as the track file: %d %r" % (result.returncode, result.stderr))
        expect(file_state(path("SELF.!01")) == kept, "standard input as the track file: changed")

        # A sync that fails: the message names the step, and the old bytes are put back.
        if strace_usable():
            write_file(path("SYNC.!01"), bytes(range(256)) * 4)
            kept = read_file(path("SYNC.!01"))
            result = quorvax(["--import", "t.txt", "SYNC.!01"], cwd,
                             prefix=["strace", "-f", "-o", "/dev/null", "-e",
                                     "inject=fsync:error=EIO:when=1", "--"],
                             env=without_leak_check())
            expect(result.returncode == 101 and result.stderr ==
                   b"quorvax: SYNC.!01: short write at sync (input/output error)\n",
                   "a failed sync: %d %r" % (result.returncode, result.stderr))
            expect(read_file(path("SYNC.!01")) == kept, "a failed sync left the file changed")
        else:
            print("skip the failed sync of --import: strace cannot trace here")

        # A write that stops at 500 bytes: the old bytes are put back, a new file is removed.
        if shutil.which("prlimit") is None:
            return
        limit = ["prlimit", "--fsize=500", "--"]
        write_file(path("FULL.!01"), bytes(range(256)) * 4)
        kept = read_file(path("FULL.!01"))
        result = quorvax(["--import", "t.txt", "FULL.!01"], cwd, prefix=limit)
        expect(result.returncode == 101 and
               result.stderr == b"quorvax: FULL.!01: short write (file too large)\n",
               "a short write: %d %r" % (result.returncode, result.stderr))
        expect(read_file(path("FULL.!01")) == kept, "a short write left the file changed")
        result = quorvax(["--import", "t.txt", "CREATED.!01"], cwd, prefix=limit)
        expect(result.returncode == 101, "a short write at create: %d" % result.returncode)
        expect(not os.path.exists(path("CREATED.!01")), "a failed create left a file")


def check_command_lines():
    """Wrong uses of the two options: status 1 and no file made; no terminal is ever needed."""
    with Scratch() as cwd:
        write_file(os.path.join(cwd, "t.txt"), text_of({}))
        dump_names = b"quorvax: --dump takes one or more TRACKFILEs\n"
        import_names = b"quorvax: --import TEXT takes exactly one TRACKFILE\n"
        cases = [  # the arguments, the first line of the message
            (["--dump"], dump_names),
            (["--import"], b"quorvax: option '--import' requires an argument\n"),
            (["--import", "t.txt"], import_names),
            (["--import", "t.txt", "A", "B"], import_names),
            (["--dump", "--import", "t.txt", "A"], b"quorvax: --dump cannot go with --import\n"),
        ]
        for args, message in cases:
            result = quorvax(args, cwd)
            expect(result.returncode == 1 and result.stdout == b"" and result.stderr ==
                   message + b"Try 'quorvax --help' for more information.\n",
                   "%s: %d %r" % (args, result.returncode, result.stderr))
        expect(sorted(os.listdir(cwd)) == ["t.txt"], "files made: %s" % os.listdir(cwd))
        # After --, a name that begins with - is a file; nothing on stdout is a terminal control.
        result = quorvax(["--import", "t.txt", "--", "-dash"], cwd)
        expect(result.returncode == 0 and os.path.exists(os.path.join(cwd, "-dash")),
               "-- before -dash: %d %r" % (result.returncode, result.stderr))
        result = quorvax(["--dump", "--", "-dash"], cwd)
        expect(result.returncode == 0 and result.stdout == text_of({}) and
               b"\x1b" not in result.stdout, "--dump -- -dash: %r" % result.stdout)
        help_text = quorvax(["--help"], cwd).stdout
        for words in [b"--dump", b"--import", b"diff.quorvax.textconv"]:
            expect(words in help_text, "--help does not mention %s" % words.decode())


def check_textconv():
    """--textconv: a track file as --dump prints it; in place of any other, one comment line
    naming the problem (a short file's bytes in hex), nothing on stderr, status 0."""
    with Scratch() as cwd:
        write_file(os.path.join(cwd, "GOOD.!01"), track_table() + b"tail")
        write_file(os.path.join(cwd, "SHORT.!01"), b"OK\n\x00\xff")
        write_file(os.path.join(cwd, "EMPTY.!01"), b"")
        write_file(os.path.join(cwd, "ONE.!01"), b"x")
        os.mkdir(os.path.join(cwd, "DIR.!01"))
        os.mkfifo(os.path.join(cwd, "FIFO.!01"))
        cases = [  # name, the lines --textconv prints (the words of a file error may go on)
            ("GOOD.!01", text_of({}) + b"# 4 bytes after the table\n"),
            ("SHORT.!01", b"# not a track file: 5 bytes, fewer than 976: 4F4B0A00FF\n"),
            ("EMPTY.!01", b"# not a track file: 0 bytes, fewer than 976\n"),
            ("ONE.!01", b"# not a track file: 1 byte, fewer than 976: 78\n"),
            ("DIR.!01", b"# not a track file: access denied (is a directory)\n"),
            ("FIFO.!01", b"# not a track file: access denied (not a plain file)\n"),
            ("X.!01", b"# not a track file: file not found\n"),
        ]
        for name, expected in cases:
            result = quorvax(["--textconv", name], cwd)
            lines = result.stdout.splitlines(keepends=True)
            wanted = expected.splitlines(keepends=True)
            expect((result.returncode, result.stderr) == (0, b"") and len(lines) == len(wanted)
                   and all(line.startswith(w) for line, w in zip(lines, wanted)),
                   "%s: status %d, stderr %r, output %r" %
                   (name, result.returncode, result.stderr, result.stdout[:120]))
        result = quorvax(["--textconv", "SHORT.!01", "GOOD.!01"], cwd)
        expect(result.returncode == 0 and result.stdout ==
               b"# SHORT.!01\n# not a track file: 5 bytes, fewer than 976: 4F4B0A00FF\n\n"
               b"# GOOD.!01\n" + text_of({}) + b"# 4 bytes after the table\n",
               "two files: %d %r" % (result.returncode, result.stdout))


def git_changes(diff):
    """A diff as {path: (lines removed, lines added)}, without the +/- marks."""
    changes = {}
    path = None
    for line in diff.splitlines():
        if line.startswith("diff --git "):
            path = line.split(" b/", 1)[1]
            changes[path] = ([], [])
        elif line.startswith(("---", "+++")):
            continue
        elif line.startswith("-"):
            changes[path][0].append(line[1:])
        elif line.startswith("+"):
            changes[path][1].append(line[1:])
    return changes


def help_git_recipe(cwd):
    """The commands that --help gives for git, as they are printed there."""
    lines = quorvax(["--help"], cwd).stdout.decode().splitlines()
    start = next(i for i, line in enumerate(lines) if "git diff" in line) + 1
    recipe = []
    for line in lines[start:]:
        if not line.startswith("  "):
            break
        recipe.append(line.strip())
    return recipe


def check_git_history():
    """With the recipe of --help, git diff, git log -p and git show read every track file of a
    history as entry lines, and go on past a file that is not one: a short file that grows and
    then becomes a table, a file that grows a tail, a file deleted."""
    if shutil.which("git") is None:
        raise Failure("git is not installed (Debian package git)")
    with Scratch() as cwd:
        bin_dir = os.path.join(cwd, "bin")
        os.mkdir(bin_dir)
        os.symlink(BINARY, os.path.join(bin_dir, "quorvax"))
        repo = os.path.join(cwd, "repo")
        os.mkdir(repo)
        env = dict(os.environ, PATH=bin_dir + os.pathsep + os.environ["PATH"],
                   GIT_CONFIG_GLOBAL="/dev/null", GIT_CONFIG_NOSYSTEM="1", GIT_PAGER="cat")
        env.pop("TERM", None)

        def git(*args):
            result = subprocess.run(["git"] + list(args), cwd=repo, env=env, capture_output=True,
                                    timeout=30)
            expect(result.returncode == 0 and result.stderr == b"",
                   "git %s: status %d, %r" % (" ".join(args), result.returncode, result.stderr))
            return result.stdout.decode()

        def commit(message):
            git("add", "-A")
            git("commit", "-q", "-m", message)

        git("init", "-q")
        git("config", "user.name", "Test")
        git("config", "user.email", "test@example.invalid")
        recipe = help_git_recipe(cwd)
        expect(len(recipe) == 2 and "textconv" in recipe[1], "--help's git recipe: %s" % recipe)
        for command in recipe:
            subprocess.run(["sh", "-c", command], cwd=repo, env=env, check=True)

        demo = read_file(os.path.join(os.path.dirname(__file__), "..", "..", "examples",
                                      "DEMO.!01"))
        short = b"SHORT" + bytes(95)
        write_file(os.path.join(repo, "DEMO.!01"), demo)
        write_file(os.path.join(repo, "SHORT.!01"), short)
        write_file(os.path.join(repo, "GONE.!01"), track_table())
        commit("first")
        dumped = quorvax(["--dump", "DEMO.!01"], repo).stdout
        changed = dumped.replace(b"3\tWEATHER\tClear skies, light wind\t42",
                                 b"3\tWEATHER\tRain \xc2\xab later\t43")
        expect(changed != dumped, "the demo file has no WEATHER entry to change")
        subprocess.run([BINARY, "--import", "-", "DEMO.!01"], cwd=repo, input=changed,
                       check=True)
        with open(os.path.join(repo, "DEMO.!01"), "ab") as f:
            f.write(b"extra")
        write_file(os.path.join(repo, "SHORT.!01"), short + b"\x01")
        commit("second")
        os.unlink(os.path.join(repo, "GONE.!01"))
        write_file(os.path.join(repo, "SHORT.!01"), track_table())
        commit("third")

        short_line = "# not a track file: %d bytes, fewer than 976: %s"
        second = {
            "DEMO.!01": (["3\tWEATHER\tClear skies, light wind\t42"],
                         ["3\tWEATHER\tRain \u00ab later\t43", "# 5 bytes after the table"]),
            "SHORT.!01": ([short_line % (100, short.hex().upper())],
                          [short_line % (101, short.hex().upper() + "01")]),
        }
        third = {
            "GONE.!01": (text_of({}).decode().splitlines(), []),
            "SHORT.!01": ([short_line % (101, short.hex().upper() + "01")],
                          text_of({}).decode().splitlines()),
        }
        first = {
            ".gitattributes": ([], ["*.!* diff=quorvax"]),
            "DEMO.!01": ([], dumped.decode().splitlines()),
            "GONE.!01": ([], text_of({}).decode().splitlines()),
            "SHORT.!01": ([], [short_line % (100, short.hex().upper())]),
        }

        for args, expected in [(["show", "HEAD~1"], second), (["show", "HEAD"], third),
                               (["diff", "HEAD~1", "HEAD"], third),
                               (["show", "HEAD~2"], first)]:
            diff = git(*args)
            expect(git_changes(diff) == expected, "git %s:\n%s" % (" ".join(args), diff))
        log = git("log", "-p")
        for commit_name, expected in [("third", third), ("second", second), ("first", first)]:
            part = log.split("    " + commit_name + "\n", 1)[1].split("\ncommit ", 1)[0]
            expect(git_changes(part) == expected, "git log -p, %s:\n%s" % (commit_name, part))
        expect("Binary files" not in log, "git log -p saw binary files:\n%s" % log)

        # An edit not yet committed: one entry line out and one in.
        subprocess.run([BINARY, "--import", "-", "DEMO.!01"], cwd=repo, input=dumped,
                       check=True)
        diff = git("diff")
        expect(git_changes(diff) == {"DEMO.!01": (["3\tWEATHER\tRain \u00ab later\t43"],
                                                  ["3\tWEATHER\tClear skies, light wind\t42"])},
               "git diff:\n%s" % diff)


def main():
    global BINARY
    BINARY = sole_argument("QUORVAX_BINARY")
    run_checks([check_round_trip, check_dump_form, check_dump_failures,
                check_names_taken_literally, check_mistakes_leave_the_file,
                check_import_writes_like_a_save, check_import_failures, check_command_lines,
                check_textconv, check_git_history])


if __name__ == "__main__":
    main()
