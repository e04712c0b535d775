"""scripts/skipped_tests.py, which make test runs after ctest: from ctest's JUnit file it names
each skipped test with its reason, and no test that ran.

Usage: test_skipped_tests.py SKIPPED_TESTS_PY"""

import os
import subprocess
import sys
import tempfile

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


def run(path):
    return subprocess.run([sys.executable, SCRIPT, path], capture_output=True, text=True,
                          timeout=30)


def main():
    global SCRIPT
    SCRIPT = sys.argv[1]
    failed = []
    with tempfile.TemporaryDirectory(prefix="quorvax-skipped-") as folder:
        results = os.path.join(folder, "ctest-results.xml")
        with open(results, "w", encoding="utf-8") as f:
            f.write(junit(SKIPPED + RAN))
        result = run(results)
        if result.returncode != 0 or result.stdout != EXPECTED:
            failed.append("the skipped tests: %d\n%s%s" % (result.returncode, result.stdout,
                                                          result.stderr))
        with open(results, "w", encoding="utf-8") as f:
            f.write(junit(RAN))
        result = run(results)
        if result.returncode != 0 or result.stdout != "":
            failed.append("no test skipped: %d %r" % (result.returncode, result.stdout))
        # ctest stopped before writing its results: nothing to say, and no failure of its own.
        result = run(os.path.join(folder, "missing.xml"))
        if result.returncode != 0 or result.stdout != "":
            failed.append("no results: %d %r" % (result.returncode, result.stdout))
    for failure in failed:
        print("FAIL %s" % failure)
    if not failed:
        print("ok   skipped tests and their reasons")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
