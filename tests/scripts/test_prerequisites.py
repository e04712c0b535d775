"""scripts/prerequisites.sh on machines of the test's making: a PATH and a root directory (the
package database, apt's lists, the files of the packages) that hold only the Debian packages a
case installs, with apt-get, sudo and id standing in for the real ones. For each job: what an
empty machine lacks, each package missing alone, all present; then the ways of installing: as
root, through sudo, with empty or old lists, and what a user without sudo is told to ask for.

Usage: test_prerequisites.py SOURCE_DIR. Needs no root and changes nothing outside a temporary
folder.

Also run by its own stand-in apt-get, as: test_prerequisites.py --apt-get MACHINE ARGS..."""

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from checks import expect, run_checks, sole_argument  # noqa: E402

SCRIPT = None
SOURCE = None

# What each Debian package puts on a machine, as far as the script can see it: commands on
# PATH and files under the root.
PACKAGES = {
    "g++": {"commands": ["g++"]},
    "cmake": {"commands": ["cmake"]},
    "make": {"commands": ["make"]},
    "pkg-config": {"commands": ["pkg-config"]},
    "libncurses-dev": {"files": ["usr/include/term.h",
                                 "usr/lib/x86_64-linux-gnu/pkgconfig/tinfo.pc"]},
    "libgtest-dev": {"files": ["usr/include/gtest/gtest.h"]},
    "python3": {"commands": ["python3"]},
    "git": {"commands": ["git"]},
    "tmux": {"commands": ["tmux"]},
    "ncurses-bin": {"commands": ["tput", "tic"]},
    "ncurses-term": {"files": ["usr/share/terminfo/a/alacritty", "usr/share/terminfo/m/mlterm",
                               "usr/share/terminfo/s/st-256color"]},
    "kitty-terminfo": {"files": ["usr/share/terminfo/x/xterm-kitty"]},
    "python3-pyte": {"files": ["usr/lib/python3/dist-packages/pyte/__init__.py"]},
    "strace": {"commands": ["strace"]},
    "faketime": {"commands": ["faketime"]},
    "mandoc": {"commands": ["mandoc"]},
    "man-db": {"commands": ["man"]},
    "bash-completion": {"files": ["usr/share/bash-completion/bash_completion"]},
    "build-essential": {"files": ["usr/share/build-essential/list"]},
    "dpkg-dev": {"commands": ["dpkg-buildpackage", "dpkg-source"]},
    "debhelper": {"commands": ["dh", "dh_auto_build"]},
    "lintian": {"commands": ["lintian"]},
    "autopkgtest": {"commands": ["autopkgtest"]},
    "clang": {"commands": ["clang++", "clang"]},
    "libclang-rt-dev": {"files": [
        "usr/lib/llvm-14/lib/clang/14.0.6/lib/linux/libclang_rt.fuzzer-x86_64.a"]},
}

# What the script runs itself (sudo -n true runs true), taken from this machine.
TOOLS = ["env", "mktemp", "tail", "rm", "dpkg-query", "true"]


def build_depends():
    """The packages debian/control builds with (debhelper-compat comes with debhelper)."""
    with open(os.path.join(SOURCE, "debian/control"), encoding="utf-8") as f:
        control = f.read()
    field = re.search(r"^Build-Depends:(.*(?:\n[ \t].*)*)", control, re.M).group(1)
    names = {re.split(r"[\s(<\[]", d.strip())[0] for d in field.split(",") if d.strip()}
    return {"debhelper" if n == "debhelper-compat" else n for n in names}


def expected_jobs():
    build = {"g++", "cmake", "make", "pkg-config", "libncurses-dev"}
    test = build | {"libgtest-dev", "python3", "git", "tmux", "ncurses-bin", "ncurses-term",
                    "kitty-terminfo", "python3-pyte", "strace", "faketime", "mandoc", "man-db",
                    "bash-completion"}
    # make deb: dpkg-buildpackage refuses to start while a Build-Depends is missing.
    package = build | build_depends() | {"build-essential", "dpkg-dev", "debhelper", "lintian",
                                         "autopkgtest"}
    return {"build": build, "test": test, "package": package,
            "fuzz": {"clang", "libclang-rt-dev"}, "ci": test | package}


def write(path, text, mode=0o644):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    os.chmod(path, mode)


class Machine:
    """A folder that stands for a Debian machine: bin/ is its whole PATH, root/ its /, and
    state.json how its apt-get and sudo behave and what they were asked."""

    def __init__(self, installed=(), uid=0, sudo="none", lists=True, apt_failures=0,
                 broken=()):
        self.path = tempfile.mkdtemp(prefix="quorvax-prerequisites-")
        self.bin = os.path.join(self.path, "bin")
        self.root = os.path.join(self.path, "root")
        os.makedirs(self.bin)
        write(os.path.join(self.root, "var/lib/dpkg/status"), "")
        os.makedirs(os.path.join(self.root, "var/lib/apt/lists"))
        for tool in TOOLS:
            os.symlink(shutil.which(tool), os.path.join(self.bin, tool))
        write(os.path.join(self.bin, "id"), "#!/bin/sh\necho %d\n" % uid, 0o755)
        if sudo == "passwordless":
            write(os.path.join(self.bin, "sudo"),
                  '#!/bin/sh\n[ "$1" = -n ] && shift\nQUORVAX_FAKE_SUDO=1 exec "$@"\n', 0o755)
        elif sudo == "password":
            write(os.path.join(self.bin, "sudo"),
                  "#!/bin/sh\necho 'sudo: a password is required' >&2\nexit 1\n", 0o755)
        write(os.path.join(self.bin, "apt-get"),
              '#!/bin/sh\nexec "%s" "%s" --apt-get "%s" "$@"\n'
              % (sys.executable, os.path.abspath(__file__), self.path), 0o755)
        self.save_state({"calls": [], "apt_failures": apt_failures, "broken": list(broken)})
        if lists:
            self.read_lists()
        for package in installed:
            self.install(package)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        shutil.rmtree(self.path, ignore_errors=True)
        return False

    def state(self):
        with open(os.path.join(self.path, "state.json"), encoding="utf-8") as f:
            return json.load(f)

    def save_state(self, state):
        write(os.path.join(self.path, "state.json"), json.dumps(state))

    def read_lists(self):
        write(os.path.join(self.root, "var/lib/apt/lists",
                           "deb.debian.org_debian_dists_bookworm_main_binary-amd64_Packages"), "")

    def has_lists(self):
        return bool(os.listdir(os.path.join(self.root, "var/lib/apt/lists")))

    def install(self, package):
        for command in PACKAGES[package].get("commands", []):
            write(os.path.join(self.bin, command), "#!/bin/sh\nexit 0\n", 0o755)
        for name in PACKAGES[package].get("files", []):
            write(os.path.join(self.root, name), "")
        with open(os.path.join(self.root, "var/lib/dpkg/status"), "a", encoding="utf-8") as f:
            f.write("Package: %s\nStatus: install ok installed\nVersion: 1\nArchitecture: amd64\n"
                    "Maintainer: nobody\nDescription: stand-in\n\n" % package)

    def run(self, *args, env=None):
        environment = {"PATH": self.bin, "QUORVAX_PREREQUISITES_ROOT": self.root,
                       "TMPDIR": self.path}
        environment.update(env or {})
        return subprocess.run(["/bin/bash", SCRIPT] + list(args), capture_output=True,
                              text=True, env=environment, timeout=60)

    def calls(self):
        """What apt-get was asked, each call as its command word and whether sudo ran it."""
        return [(call["words"][0], call["sudo"]) for call in self.state()["calls"]]

    def installed_by_apt(self):
        return [call["words"][1:] for call in self.state()["calls"] if call["words"][0] == "install"]


def fake_apt_get(machine_path, args):
    """apt-get's stand-in: update reads lists, install installs the packages the lists know."""
    machine = Machine.__new__(Machine)
    machine.path = machine_path
    machine.bin = os.path.join(machine_path, "bin")
    machine.root = os.path.join(machine_path, "root")
    state = machine.state()
    words = [a for a in args if not a.startswith("-") and "::" not in a]  # no options
    state["calls"].append({"words": words, "sudo": os.environ.get("QUORVAX_FAKE_SUDO") == "1",
                           "frontend": os.environ.get("DEBIAN_FRONTEND")})
    machine.save_state(state)
    print("Reading package lists...")
    if words[0] == "update":
        machine.read_lists()
        return 0
    if not machine.has_lists():
        for package in words[1:]:
            print("E: Unable to locate package %s" % package)
        return 100
    if state["apt_failures"] > 0:
        state["apt_failures"] -= 1
        machine.save_state(state)
        print("E: Failed to fetch %s_1_amd64.deb  404  Not Found" % words[1])
        return 100
    for package in words[1:]:
        if package not in state["broken"]:
            machine.install(package)
    return 0


def reported_missing(stderr):
    match = re.search(r"Missing Debian packages: ([^.]*)\.", stderr)
    return set(match.group(1).split()) if match else set()


def admin_line(stderr):
    lines = [line.strip() for line in stderr.splitlines() if "apt-get install" in line]
    expect(len(lines) == 1, "not one apt-get line:\n%s" % stderr)
    return lines[0]


def check_each_job_on_an_empty_machine():
    """An empty machine lacks exactly the packages of the job."""
    for job, packages in expected_jobs().items():
        with Machine() as machine:
            result = machine.run("--check", job)
            expect(result.returncode == 1, "%s: status %d" % (job, result.returncode))
            found = reported_missing(result.stderr)
            expect(found == packages, "%s: not reported %s; reported, not of the job %s" % (
                job, sorted(packages - found), sorted(found - packages)))
            expect(machine.calls() == [], "%s: --check ran apt-get" % job)


def check_each_package_missing_alone():
    """With all of a job's packages but one, that one is named; with all, nothing is said."""
    for job, packages in expected_jobs().items():
        with Machine(installed=packages) as machine:
            result = machine.run("--check", job)
            expect(result.returncode == 0 and result.stderr == "" and result.stdout == "",
                   "%s, all present: %d %r" % (job, result.returncode, result.stderr))
        for package in sorted(packages):
            with Machine(installed=packages - {package}) as machine:
                result = machine.run("--check", job)
                expect(result.returncode == 1 and reported_missing(result.stderr) == {package},
                       "%s without %s: %d %r" % (job, package, result.returncode, result.stderr))


def check_installing():
    """How the missing packages are installed, and what apt-get is asked, in order."""
    build = expected_jobs()["build"]
    cases = [  # what, machine, status, apt-get calls (word, through sudo), still missing, said
        ("as root", dict(), 0, [("install", False)], set(), ""),
        ("as root, with no package lists", dict(lists=False), 0,
         [("update", False), ("install", False)], set(), ""),
        ("as root, with old package lists", dict(apt_failures=1), 0,
         [("install", False), ("update", False), ("install", False)], set(), ""),
        ("as root, with apt-get failing", dict(apt_failures=2), 1,
         [("install", False), ("update", False), ("install", False)], build, "404  Not Found"),
        ("as root, installed yet not there", dict(broken=["cmake"]), 1, [("install", False)],
         {"cmake"}, "Installed, yet still not found: cmake"),
        ("through sudo without a password", dict(uid=1000, sudo="passwordless"), 0,
         [("install", True)], set(), ""),
        ("through sudo, no package lists", dict(uid=1000, sudo="passwordless", lists=False), 0,
         [("update", True), ("install", True)], set(), ""),
    ]
    for what, setup, status, calls, still, said in cases:
        with Machine(**setup) as machine:
            result = machine.run("build")
            expect(result.returncode == status, "%s: status %d\n%s" % (
                what, result.returncode, result.stderr))
            expect(machine.calls() == calls, "%s: apt-get calls %s" % (what, machine.calls()))
            expect(all(call["frontend"] == "noninteractive" for call in machine.state()["calls"]),
                   "%s: apt-get may ask questions" % what)
            expect(set(machine.installed_by_apt()[-1]) == build,
                   "%s: installed %s" % (what, machine.installed_by_apt()))
            after = machine.run("--check", "build")
            expect(reported_missing(after.stderr) == still,
                   "%s: afterwards missing %s" % (what, reported_missing(after.stderr)))
            expect(said in result.stderr, "%s: does not say %r:\n%s" % (what, said, result.stderr))
            # apt-get's own lines stay out of sight unless it fails.
            if status == 0:
                expect(len(result.stderr.splitlines()) <= 2 and result.stdout == "",
                       "%s: said\n%s%s" % (what, result.stdout, result.stderr))


def check_asking_an_administrator():
    """Where nothing may be installed, one line names what the developer's jobs still lack."""
    jobs = expected_jobs()
    developer = jobs["build"] | jobs["test"] | jobs["package"]
    cases = [  # what, machine, job, what the line installs, its start
        ("no sudo, an empty machine", dict(uid=1000), "build", developer, "apt-get install"),
        ("no sudo, the build's packages there", dict(uid=1000, installed=jobs["build"]), "test",
         developer - jobs["build"], "apt-get install"),
        ("sudo that wants a password", dict(uid=1000, sudo="password"), "package", developer,
         "sudo apt-get install"),
        ("no sudo, fuzzing", dict(uid=1000), "fuzz", developer | jobs["fuzz"], "apt-get install"),
        ("root, told not to install", dict(), "build", jobs["build"], "sudo apt-get install"),
    ]
    for what, setup, job, asked, start in cases:
        with Machine(**setup) as machine:
            env = {"QUORVAX_INSTALL": "no"} if "told not to" in what else {}
            result = machine.run(job, env=env)
            expect(result.returncode == 1, "%s: status %d" % (what, result.returncode))
            expect(machine.calls() == [], "%s: apt-get ran" % what)
            expect(reported_missing(result.stderr) == jobs[job] - set(setup.get("installed", ())),
                   "%s: missing %s" % (what, reported_missing(result.stderr)))
            line = admin_line(result.stderr)
            expect(line.startswith(start + " "), "%s: %r" % (what, line))
            named = set(line.split()) - {"sudo", "apt-get", "install", "--no-install-recommends"}
            expect(named == asked, "%s: the line lacks %s, has also %s" % (
                what, sorted(asked - named), sorted(named - asked)))


def check_list_and_usage():
    with Machine() as machine:
        result = machine.run("--list")
        expect(result.returncode == 0, "--list: status %d" % result.returncode)
        listed = [line.split()[0] for line in result.stdout.splitlines()[1:]]
        expect(sorted(listed) == sorted(PACKAGES), "--list: %s" % listed)
        for args in [(), ("--check",), ("nojob",), ("--nooption", "build")]:
            result = machine.run(*args)
            expect(result.returncode == 2 and "usage:" in result.stderr,
                   "%s: %d %r" % (args, result.returncode, result.stderr))


def main():
    global SCRIPT, SOURCE
    if len(sys.argv) > 2 and sys.argv[1] == "--apt-get":
        sys.exit(fake_apt_get(sys.argv[2], sys.argv[3:]))
    SOURCE = sole_argument("SOURCE_DIR")
    SCRIPT = os.path.join(SOURCE, "scripts/prerequisites.sh")
    run_checks([check_each_job_on_an_empty_machine, check_each_package_missing_alone,
                check_installing, check_asking_an_administrator, check_list_and_usage])


if __name__ == "__main__":
    main()
