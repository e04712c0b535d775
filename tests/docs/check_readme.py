"""Every command in the sh blocks of README.md and the pages under doc/ pastes into an
interactive bash as it is: history expansion, which an unquoted "!" in a name like DEMO.!01 sets
off, leaves each line unchanged.

    python3 tests/docs/check_readme.py README.md doc/*.md
"""

import re
import subprocess
import sys

EXPAND = 'set -o history -o histexpand; history -p -- "$1"'


def commands(readme):
    for block in re.findall(r"^```sh\n(.*?)^```", readme, re.S | re.M):
        for line in block.split("\n"):
            if line.strip():
                yield line


def main():
    failed = 0
    for path in sys.argv[1:]:
        with open(path, encoding="utf-8") as f:
            page = f.read()
        for line in commands(page):
            result = subprocess.run(["bash", "-c", EXPAND, "bash", line], capture_output=True,
                                    text=True)
            if result.returncode != 0 or result.stdout != line + "\n":
                failed += 1
                print("FAIL %s: %r: %s" % (path, line, (result.stderr or result.stdout).strip()))
    print("ok   every command pastes as it is" if not failed else "%d commands fail" % failed)
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
