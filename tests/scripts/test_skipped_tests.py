"""scripts/skipped_tests.py, which make test runs after ctest: from ctest's JUnit file it names
each skipped test with its reason, and no test that ran.

Usage: test_skipped_tests.py SKIPPED_TESTS_PY"""

import os
import subprocess
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from checks import Scratch, expect, run_checks, sole_argument, write_file  # noqa: E402

SCRIPT = None

# What ctest --output-junit writes for a GoogleTest skip, a skip by exit status with and
# without output, a failure whose output says "Skipped", and a pass.
SKIPPED = """  <testcase name="Rows.AllOfThem" classname="Rows.AllOfThem" time="0.1" status="notrun">
    <skipped message="SKIP_REGULAR_EXPRESSION_MATCHED"/>
    <system-out>Running main() from gmock_main.cc
[ RUN      ] Rows.AllOfThem
rows_test.cpp:40: Skipped
2 of 9 rows skipped:
  "as nobody": changes user to nobody, which needs root
  "a tiny disk": no mount namespace of its own: Operation not permitted
[  SKIPPED ] Rows.AllOfThem (3 ms)
[  SKIPPED ] 1 test, listed below:
[  SKIPPED ] Rows.AllOfThem
</system-out>
  </testcase>
  <testcase name="e2e.emulator" classname="e2e.emulator" time="0.1" status="notrun">
    <skipped message="SKIP_RETURN_CODE=77"/>
    <system-out>starting
no display: Xvfb is not installed
</system-out>
  </testcase>
  <testcase name="quiet" classname="quiet" time="0.1" status="notrun">
    <skipped message="SKIP_RETURN_CODE=77"/>
    <system-out></system-out>
  </testcase>
"""
RAN = """  <testcase name="Rows.Broken" classname="Rows.Broken" time="0.1" status="fail">
    <failure message="Failed"/>
    <system-out>rows_test.cpp:50: Skipped
not really
</system-out>
  </testcase>
  <testcase name="Rows.Fine" classname="Rows.Fine" time="0.1" status="run">
    <system-out>[       OK ] Rows.Fine (0 ms)</system-out>
  </testcase>
"""


def junit(cases):
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<testsuite name="quorvax">\n%s</testsuite>\n'
            % cases)

EXPECTED = """
Why tests were skipped:
  Rows.AllOfThem:
    2 of 9 rows skipped:
      "as nobody": changes user to nobody, which needs root
      "a tiny disk": no mount namespace of its own: Operation not permitted
  e2e.emulator:
    starting
    no display: Xvfb is not installed
  quiet:
    SKIP_RETURN_CODE=77
"""


def run(cwd, cases=None):
    """skipped_tests.py on a JUnit file of the cases in cwd, or on a missing one for None."""
    path = os.path.join(cwd, "ctest-results.xml")
    if cases is not None:
        write_file(path, junit(cases).encode())
    return subprocess.run([sys.executable, SCRIPT, path], capture_output=True, text=True,
                          timeout=30)


def check_skipped_tests_and_their_reasons():
    with Scratch() as cwd:
        result = run(cwd, SKIPPED + RAN)
    expect(result.returncode == 0 and result.stdout == EXPECTED,
           "%d\n%s%s" % (result.returncode, result.stdout, result.stderr))


def check_no_test_skipped():
    with Scratch() as cwd:
        result = run(cwd, RAN)
    expect(result.returncode == 0 and result.stdout == "",
           "%d %r" % (result.returncode, result.stdout))


def check_no_results():
    """ctest stopped before writing its results: nothing to say, and no failure of its own."""
    with Scratch() as cwd:
        result = run(cwd)
    expect(result.returncode == 0 and result.stdout == "",
           "%d %r" % (result.returncode, result.stdout))


def main():
    global SCRIPT
    SCRIPT = sole_argument("SKIPPED_TESTS_PY")
    run_checks([check_skipped_tests_and_their_reasons, check_no_test_skipped, check_no_results])


if __name__ == "__main__":
    main()
