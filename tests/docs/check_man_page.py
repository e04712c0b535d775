"""The man page as the build makes it: mandoc's lint has nothing to say, every line fits 80
columns at MANWIDTH=80, the sections come in the usual order and one says where to report bugs,
and the title line carries the version and the date of the build.

    python3 tests/docs/check_man_page.py BUILD/quorvax.1 VERSION
"""

import os
import re
import shutil
import subprocess
import sys


def check_lint(page):
    result = subprocess.run(["mandoc", "-T", "lint", page], capture_output=True, text=True)
    report = (result.stdout + result.stderr).strip()
    return "mandoc -T lint: %s" % report if report or result.returncode else None


def check_width(page):
    env = dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8")
    env.pop("MAN_KEEP_FORMATTING", None)
    result = subprocess.run(["man", "-l", page], capture_output=True, text=True, env=env)
    if result.returncode != 0 or not result.stdout:
        return "man -l failed: %s" % result.stderr.strip()
    wide = [line for line in result.stdout.split("\n") if len(line) > 80]
    return "lines wider than 80 columns at MANWIDTH=80:\n%s" % "\n".join(wide) if wide else None


# The sections of a manual page in the order man-pages(7) gives them; a page's own sections
# (KEYS, TEXT FORM) may come anywhere between them.
SECTION_ORDER = ["NAME", "SYNOPSIS", "CONFIGURATION", "DESCRIPTION", "OPTIONS", "EXIT STATUS",
                 "RETURN VALUE", "ERRORS", "ENVIRONMENT", "FILES", "ATTRIBUTES", "VERSIONS",
                 "STANDARDS", "HISTORY", "NOTES", "CAVEATS", "BUGS", "EXAMPLES", "AUTHORS",
                 "REPORTING BUGS", "COPYRIGHT", "SEE ALSO"]


def check_sections(page):
    with open(page) as f:
        sections = [line[4:].strip().strip('"') for line in f if line.startswith(".SH ")]
    known = [name for name in sections if name in SECTION_ORDER]
    if known != sorted(known, key=SECTION_ORDER.index):
        return "the sections are not in the usual order: %s" % ", ".join(known)
    if "REPORTING BUGS" not in sections and "BUGS" not in sections:
        return "no section says where to report bugs"
    return None


def check_title(page, version):
    with open(page) as f:
        title = f.readline().rstrip("\n")
    expected = r'\.TH QUORVAX 1 "\d{4}-\d{2}-\d{2}" "Quorvax %s" "User Commands"' % re.escape(
        version)
    return None if re.fullmatch(expected, title) else "the title line is %r" % title


def main():
    page, version = sys.argv[1], sys.argv[2]
    for program, package in [("mandoc", "mandoc"), ("man", "man-db")]:
        if shutil.which(program) is None:
            sys.exit("the man page test needs %s: install the Debian package %s (sudo apt-get "
                     "install %s; scripts/prerequisites.sh test installs all that the tests "
                     "need)" % (program, package, package))
    checks = [("mandoc lint", lambda: check_lint(page)), ("80 columns", lambda: check_width(page)),
              ("sections", lambda: check_sections(page)),
              ("title line", lambda: check_title(page, version))]
    failed = 0
    for name, check in checks:
        problem = check()
        print("FAIL %s: %s" % (name, problem) if problem else "ok   %s" % name)
        failed += problem is not None
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
