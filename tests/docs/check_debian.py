"""debian/ says what the rest of the tree says: the version of project() in CMakeLists.txt is
the newest entry of debian/changelog, the maintainer is the address for bug reports, the
copyright line and the licence are those of CMakeLists.txt and LICENSE, and the build's packages
in scripts/prerequisites.sh are Build-Depends (g++ and make come with build-essential).

    python3 tests/docs/check_debian.py SOURCE_DIR
"""

import os
import re
import sys


def read(source, name):
    with open(os.path.join(source, name), encoding="utf-8") as f:
        return f.read()


def cmake_value(cmake, pattern):
    match = re.search(pattern, cmake)
    return match.group(1) if match else None


def control_field(control, name):
    """A field of debian/control, its continuation lines joined."""
    match = re.search(r"^%s:(.*(?:\n[ \t].*)*)" % re.escape(name), control, re.M)
    return " ".join(match.group(1).split()) if match else ""


def licence_words(text):
    return " ".join(text.replace("\n .\n", "\n\n").split())


def checks(source):
    cmake = read(source, "CMakeLists.txt")
    changelog = read(source, "debian/changelog")
    control = read(source, "debian/control")
    copyright_file = read(source, "debian/copyright")
    licence = read(source, "LICENSE")
    prerequisites = read(source, "scripts/prerequisites.sh")

    version = cmake_value(cmake, r"project\(quorvax VERSION ([0-9.]+)")
    address = cmake_value(cmake, r'set\(QUORVAX_BUG_ADDRESS "(.*)"\)')
    holder = cmake_value(cmake, r'set\(QUORVAX_COPYRIGHT "(.*)"\)')
    newest = re.match(r"quorvax \(([^)]*)\)", changelog)
    yield ("changelog version", newest and newest.group(1), version)
    signer = re.search(r"^ -- .*<(.*)>  ", changelog, re.M)
    yield ("changelog signer", signer and signer.group(1), address)
    maintainer = re.search(r"<(.*)>", control_field(control, "Maintainer"))
    yield ("maintainer", maintainer and maintainer.group(1), address)
    yield ("copyright", control_field(copyright_file, "Copyright"), holder)

    # The permission notice of LICENSE, from "Permission is hereby granted" to its end.
    notice = licence[licence.index("Permission is hereby granted"):]
    expat = copyright_file.split("\nLicense: Expat\n", 2)[-1]
    yield ("licence text", licence_words(expat), licence_words(notice))

    build_packages = re.findall(r"^(\S+)\s+build\s", prerequisites, re.M)
    depends = {re.split(r"[\s(<]", d.strip())[0]
               for d in control_field(control, "Build-Depends").split(",") if d.strip()}
    missing = [p for p in build_packages if p not in depends | {"g++", "make"}]
    yield ("build packages in Build-Depends", missing, [])


def main():
    failed = 0
    for name, found, expected in checks(sys.argv[1]):
        if found == expected:
            print("ok   %s" % name)
        else:
            failed += 1
            print("FAIL %s: debian/ has %r, expected %r" % (name, found, expected))
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
