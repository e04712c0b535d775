"""Prints why each test that CTest skipped was skipped, from the JUnit file that
`ctest --output-junit` wrote: ctest's own summary names a skipped test without its reason.
Prints nothing when no test was skipped, or when there is no such file (ctest stopped first).

    python3 scripts/skipped_tests.py RESULTS.xml
"""

import sys
import xml.etree.ElementTree as ElementTree


def reason(output, fallback):
    """GoogleTest's message after "FILE:LINE: Skipped", up to its "[  SKIPPED ]" line; for any
    other test, the last lines it printed; else CTest's own word (such as the status that
    means skipped)."""
    lines = output.splitlines()
    for number, line in enumerate(lines):
        if line.endswith(": Skipped"):
            message = []
            for text in lines[number + 1:]:
                if text.startswith("[  SKIPPED ]"):
                    break
                message.append(text)
            return [text for text in message if text.strip()] or [fallback]
    return [text for text in lines if text.strip()][-3:] or [fallback]


def skipped(results):
    for case in ElementTree.parse(results).getroot().iter("testcase"):
        mark = case.find("skipped")
        if mark is not None:
            yield case.get("name"), reason(case.findtext("system-out") or "",
                                           mark.get("message") or "no reason given")


def main():
    if len(sys.argv) != 2:
        print("usage: %s RESULTS.xml" % sys.argv[0], file=sys.stderr)
        sys.exit(2)
    try:
        found = list(skipped(sys.argv[1]))
    except FileNotFoundError:
        return
    if found:
        print("\nWhy tests were skipped:")
    for name, lines in found:
        print("  %s:" % name)
        for line in lines:
            print("    %s" % line)


if __name__ == "__main__":
    main()
