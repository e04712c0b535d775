#!/usr/bin/env bash
# The Debian packages that building, testing and packaging Quorvax need, in one place: each
# with how to tell it is there, the jobs that need it and what for. make run asks for "build",
# make test for "test", make deb for "package", .ci/run for "ci", fuzz/run.sh for "fuzz".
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
# apt-get's package lists are read first when the machine has none. Otherwise the script prints
# one apt-get line for an administrator, with everything that make run, make test and make deb
# still need (so that one request is enough), and exits 1. With --check, or with
# QUORVAX_INSTALL=no in the environment, it only says what the JOBs lack, and exits 1.
#
# QUORVAX_PREREQUISITES_ROOT, when set, is a directory that stands for / in the file checks,
# for the package database and for apt's lists: the script's own tests give it a machine of
# their making.
set -euo pipefail

# PACKAGE  JOBS  CHECK  WHAT NEEDS IT
# JOBS is one job or several joined with ",". CHECK is one or more of: cmd:PROGRAM (on PATH),
# file:PATH, glob:PATTERN (some file matches), deb:PACKAGE (dpkg has it installed), joined with
# "," when all must hold. The packages of "package" include the Build-Depends of debian/control,
# which dpkg-buildpackage checks before it builds.
TABLE='
g++              build         cmd:g++                         compiling the program (g++ 12 or later, for C++20)
cmake            build         cmd:cmake                       configuring the build (3.20 or later; make test: 3.21)
make             build         cmd:make                        the Makefile and the build CMake writes
pkg-config       build         cmd:pkg-config                  finding libtinfo
libncurses-dev   build         file:/usr/include/term.h,glob:/usr/lib/*/pkgconfig/tinfo.pc  libtinfo, the terminfo library the program links
libgtest-dev     test,package  file:/usr/include/gtest/gtest.h  the unit and session tests (GoogleTest)
python3          test,package  cmd:python3                     the end-to-end, text command and document tests
git              test,package  cmd:git                         the test of git diff, git log -p and git show through the textconv
tmux             test          cmd:tmux                        the end-to-end tests, which drive the real program in tmux
ncurses-bin      test          cmd:tput                        the key tests, which ask terminfo for each key (tput)
ncurses-term     test          file:/usr/share/terminfo/a/alacritty,file:/usr/share/terminfo/m/mlterm,file:/usr/share/terminfo/s/st-256color  the key and terminal-output tests, which read the entries of alacritty, mlterm, st and others
kitty-terminfo   test          file:/usr/share/terminfo/x/xterm-kitty  the key tests, which read the entry xterm-kitty
python3-pyte     test          file:/usr/lib/python3/dist-packages/pyte/__init__.py  the terminal-output tests and the benchmark, which read the program'"'"'s bytes with this emulator
strace           test          cmd:strace                      the tests of a save'"'"'s system calls: every save synced, a failing fsync
faketime         test          cmd:faketime                    the check of the README'"'"'s picture, which fixes the clock the header shows
mandoc           test          cmd:mandoc                      the man page test: mandoc -T lint
man-db           test          cmd:man                         the man page test: its width at MANWIDTH=80
bash-completion  test          file:/usr/share/bash-completion/bash_completion  the completion test, which loads dist/quorvax.bash as bash does
build-essential  package       deb:build-essential             dpkg-buildpackage, which checks for it before a build
dpkg-dev         package       cmd:dpkg-buildpackage           building the Debian source and binary packages
debhelper        package       cmd:dh                          debian/rules (debhelper compat 13)
lintian          package       cmd:lintian                     checking the Debian packages
autopkgtest      package       cmd:autopkgtest                 running debian/tests against the installed package
clang            fuzz          cmd:clang++                     building the libFuzzer targets
libclang-rt-dev  fuzz          glob:/usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-*.a  the libFuzzer and sanitizer runtimes of clang
'

root=${QUORVAX_PREREQUISITES_ROOT:-}
# What a developer runs: an administrator asked for packages is asked for all of these at once.
DEVELOPER_JOBS="build test package"

usage() {
  echo "usage: $0 [--check] build|test|package|fuzz|ci...  or  $0 --list" >&2
  exit 2
}

# The jobs a job stands for: test and package build the program too, ci is all that CI runs.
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

dpkg_status() {
  if [ -n "$root" ]; then
    dpkg-query --admindir="$root/var/lib/dpkg" -W -f '${db:Status-Abbrev}' "$1" 2>/dev/null
  else
    dpkg-query -W -f '${db:Status-Abbrev}' "$1" 2>/dev/null
  fi
}

present() {
  local check
  local IFS=,
  for check in $1; do
    case $check in
      cmd:*) command -v "${check#cmd:}" >/dev/null 2>&1 || return 1 ;;
      file:*) [ -e "$root${check#file:}" ] || return 1 ;;
      glob:*) compgen -G "$root${check#glob:}" >/dev/null || return 1 ;;
      deb:*) [ "$(dpkg_status "${check#deb:}")" = "ii " ] || return 1 ;;
      *) echo "$0: unknown check $check" >&2; exit 2 ;;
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
  printf '%-16s %-13s %s\n' PACKAGE JOBS 'WHAT NEEDS IT'
  local package jobs check why
  while read -r package jobs check why; do
    [ -z "$package" ] || printf '%-16s %-13s %s\n' "$package" "$jobs" "$why"
  done <<<"$TABLE"
}

# The missing packages of the jobs (a list of job names between spaces), in the table's order.
missing_for() {
  local package jobs check why job
  while read -r package jobs check why; do
    [ -n "$package" ] || continue
    for job in ${jobs//,/ }; do
      case $1 in
        *" $job "*) present "$check" || echo "$package"; break ;;
      esac
    done
  done <<<"$TABLE"
}

# Whether the apt lists hold any package index (a fresh container has none).
have_package_lists() {
  compgen -G "$root/var/lib/apt/lists/*_Packages*" >/dev/null
}

check_only=false
[ "${QUORVAX_INSTALL:-}" = no ] && check_only=true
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

mapfile -t missing < <(missing_for "$wanted")
[ ${#missing[@]} -eq 0 ] && exit 0

if $check_only; then
  echo "Missing Debian packages: ${missing[*]}. To install them:" >&2
  echo "  sudo apt-get install ${missing[*]}" >&2
  exit 1
fi

if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
  as_root=(sudo -n)
else
  # One request covers what this job and the developer's other jobs still lack.
  everything=" $wanted "
  for job in $DEVELOPER_JOBS; do everything="$everything$(expand_job "$job") "; done
  mapfile -t asked < <(missing_for "$everything")
  line="apt-get install --no-install-recommends ${asked[*]}"
  echo "Missing Debian packages: ${missing[*]}." >&2
  if command -v sudo >/dev/null; then
    echo "Installing them needs root. Run this (sudo asks for your password), or ask an" >&2
    echo "administrator to run it as root; it installs what make run, make test and make deb" >&2
    echo "need, so that none of them asks again:" >&2
    echo "  sudo $line" >&2
  else
    echo "Installing them needs root, and this machine has no sudo. Ask an administrator to run" >&2
    echo "this as root; it installs what make run, make test and make deb need, so that none of" >&2
    echo "them asks again:" >&2
    echo "  $line" >&2
  fi
  echo "Then run the same command again." >&2
  exit 1
fi

# apt-get's own output goes to a log, shown only when it fails.
log=$(mktemp "${TMPDIR:-/tmp}/quorvax-apt.XXXXXX")
trap 'rm -f "$log"' EXIT
apt_get=("${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -q -o DPkg::Lock::Timeout=600)
run_apt_get() {
  "${apt_get[@]}" "$@" >>"$log" 2>&1
}
fail_with_log() {
  echo "$1; the end of apt-get's output:" >&2
  tail -n 20 "$log" >&2
  exit 1
}

read_lists() {
  run_apt_get update || fail_with_log "apt-get update failed"
}
install_missing() {
  run_apt_get install -y --no-install-recommends "${missing[@]}"
}

echo "Installing the missing Debian packages: ${missing[*]}" >&2
if ! have_package_lists; then
  echo "Reading the package lists first (apt-get update): this machine has none." >&2
  read_lists
  install_missing || fail_with_log "apt-get install failed"
# Old lists may name versions the mirror no longer has: read them again, once, then retry.
elif ! install_missing; then
  echo "The install failed; reading the package lists again (apt-get update)." >&2
  read_lists
  install_missing || fail_with_log "apt-get install failed"
fi

still=()
for package in "${missing[@]}"; do
  present "$(checks_of "$package")" || still+=("$package")
done
if [ ${#still[@]} -gt 0 ]; then
  echo "Installed, yet still not found: ${still[*]}" >&2
  exit 1
fi
