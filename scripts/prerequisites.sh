#!/usr/bin/env bash
# The Debian packages that building, testing and packaging Quorvax need, in one place: each
# with how to tell it is there, the jobs that need it and what for. make run asks for "build",
# make test for "test", .ci/run for "ci", fuzz/run.sh for "fuzz".
#
#   scripts/prerequisites.sh [--check] JOB...   install what the JOBs need and is missing
#   scripts/prerequisites.sh --list             every package, its jobs and what needs it
#
# JOB is build (the program alone), test (the program and everything make test runs), package
# (the Debian package: make deb, lintian, autopkgtest), fuzz (fuzz/run.sh) or ci (build, test
# and package).
#
# When everything is there, nothing is installed or asked for. Missing packages are installed
# with apt-get when run as root, or through sudo when sudo may be used without a password;
# otherwise, or with --check, or with QUORVAX_INSTALL=no in the environment, the script prints
# the one apt-get line that installs them and exits 1.
set -euo pipefail

# PACKAGE  JOBS  CHECK  WHAT NEEDS IT
# CHECK is one or more of: cmd:PROGRAM (on PATH), file:PATH, glob:PATTERN (some file matches),
# pc:MODULE (pkg-config knows it), py:MODULE (Debian's /usr/bin/python3 imports it),
# deb:PACKAGE (dpkg has it installed), joined with "," when all must hold.
TABLE='
g++              build      cmd:g++                         compiling the program (g++ 12 or later, for C++20)
cmake            build      cmd:cmake                       configuring the build (3.20 or later)
make             build      cmd:make                        the Makefile and the build CMake writes
pkg-config       build      cmd:pkg-config                  finding libtinfo
libncurses-dev   build      file:/usr/include/term.h,pc:tinfo  libtinfo, the terminfo library the program links
libgtest-dev     test       file:/usr/include/gtest/gtest.h  the unit and session tests (GoogleTest)
python3          test       cmd:python3                     the end-to-end, text command and document tests
tmux             test       cmd:tmux                        the end-to-end tests, which drive the real program in tmux
ncurses-bin      test       cmd:tput                        the key tests, which ask terminfo for each key (tput)
ncurses-term     test       file:/usr/share/terminfo/a/alacritty,file:/usr/share/terminfo/m/mlterm,file:/usr/share/terminfo/s/st-256color  the key and terminal-output tests, which read the entries of alacritty, mlterm, st and others
kitty-terminfo   test       file:/usr/share/terminfo/x/xterm-kitty  the key tests, which read the entry xterm-kitty
python3-pyte     test       py:pyte                         the terminal-output tests and the benchmark, which read the program'"'"'s bytes with this emulator
git              test       cmd:git                         the test of git diff, git log -p and git show through the textconv
strace           test       cmd:strace                      the tests of a save'"'"'s system calls: every save synced, a failing fsync
faketime         test       cmd:faketime                    the check of the README'"'"'s picture, which fixes the clock the header shows
mandoc           test       cmd:mandoc                      the man page test: mandoc -T lint
man-db           test       cmd:man                         the man page test: its width at MANWIDTH=80
bash-completion  test       file:/usr/share/bash-completion/bash_completion  the completion test, which loads dist/quorvax.bash as bash does
build-essential  package    deb:build-essential             dpkg-buildpackage, which checks for it before a build
dpkg-dev         package    cmd:dpkg-buildpackage           building the Debian source and binary packages
debhelper        package    cmd:dh                          debian/rules (debhelper compat 13)
lintian          package    cmd:lintian                     checking the Debian packages
autopkgtest      package    cmd:autopkgtest                 running debian/tests against the installed package
clang            fuzz       cmd:clang++                     building the libFuzzer targets
libclang-rt-dev  fuzz       glob:/usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-*.a  the libFuzzer and sanitizer runtimes of clang
'

usage() {
  echo "usage: $0 [--check] build|test|package|fuzz|ci...  or  $0 --list" >&2
  exit 2
}

# The jobs a job stands for: test builds the program too, ci is all that CI runs.
expand_job() {
  case $1 in
    build) echo build ;;
    test) echo build test ;;
    package) echo build package ;;
    fuzz) echo fuzz ;;
    ci) echo build test package ;;
    *) usage ;;
  esac
}

present() {
  local check
  local IFS=,
  for check in $1; do
    case $check in
      cmd:*) command -v "${check#cmd:}" >/dev/null 2>&1 || return 1 ;;
      file:*) [ -e "${check#file:}" ] || return 1 ;;
      glob:*) compgen -G "${check#glob:}" >/dev/null || return 1 ;;
      pc:*) pkg-config --exists "${check#pc:}" 2>/dev/null || return 1 ;;
      # The module must be importable from Debian's own Python, which sees the packages of
      # /usr/lib/python3/dist-packages whatever python3 comes first on PATH.
      py:*) [ -x /usr/bin/python3 ] && /usr/bin/python3 -c "import ${check#py:}" 2>/dev/null \
              || return 1 ;;
      deb:*) [ "$(dpkg-query -W -f '${db:Status-Abbrev}' "${check#deb:}" 2>/dev/null)" = "ii " ] \
               || return 1 ;;
    esac
  done
}

checks_of() {
  local package jobs check why
  while read -r package jobs check why; do
    [ "$package" = "$1" ] && echo "$check" && return
  done <<<"$TABLE"
}

list() {
  printf '%-16s %-8s %s\n' PACKAGE JOB 'WHAT NEEDS IT'
  local package jobs check why
  while read -r package jobs check why; do
    [ -n "$package" ] && printf '%-16s %-8s %s\n' "$package" "$jobs" "$why"
  done <<<"$TABLE"
}

check_only=false
[ -n "${QUORVAX_INSTALL:-}" ] && [ "$QUORVAX_INSTALL" = no ] && check_only=true
wanted=" "
while [ $# -gt 0 ]; do
  case $1 in
    --list) list; exit 0 ;;
    --check) check_only=true ;;
    -*) usage ;;
    *) wanted="$wanted$(expand_job "$1") " ;;
  esac
  shift
done
[ "$wanted" = " " ] && usage
wanted=" $(echo $wanted) "

missing=()
while read -r package jobs check why; do
  [ -n "$package" ] || continue
  case $wanted in *" $jobs "*) ;; *) continue ;; esac
  present "$check" || missing+=("$package")
done <<<"$TABLE"
[ ${#missing[@]} -eq 0 ] && exit 0

line="apt-get install ${missing[*]}"
if $check_only; then
  echo "Missing Debian packages: ${missing[*]}. To install them:" >&2
  echo "  sudo $line" >&2
  exit 1
fi

if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
  as_root=(sudo -n)
else
  echo "Missing Debian packages: ${missing[*]}." >&2
  echo "Installing them needs root: run this, then the same command again." >&2
  echo "  sudo $line" >&2
  exit 1
fi

echo "Installing the missing Debian packages: ${missing[*]}" >&2
apt_get=("${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -q -o DPkg::Lock::Timeout=600)
# A machine that has never read its package lists (a fresh container) knows no package, and
# old lists may name versions the mirror no longer has: read them again, once, then retry.
if ! "${apt_get[@]}" install -y --no-install-recommends "${missing[@]}"; then
  "${apt_get[@]}" update
  "${apt_get[@]}" install -y --no-install-recommends "${missing[@]}"
fi

still=()
for package in "${missing[@]}"; do
  present "$(checks_of "$package")" || still+=("$package")
done
if [ ${#still[@]} -gt 0 ]; then
  echo "Installed, yet still not found: ${still[*]}" >&2
  exit 1
fi
