#!/bin/sh
# Builds the libFuzzer targets with clang (AddressSanitizer and UndefinedBehaviorSanitizer) and
# runs them from the corpus in fuzz/corpus/.
#
#   fuzz/run.sh [TARGET] [SECONDS]
#
# TARGET is image (the file loader), keys (the key path), text (the text reader of --import) or
# all (the default); SECONDS is how long each target runs (default 60).
# New inputs the fuzzer finds go to build-fuzz/corpus/TARGET, never into the repository's
# corpus; copy a small interesting one into fuzz/corpus/TARGET by hand, and the normal test run
# replays it (tests/app/robust_corpus_test.cpp). A crash leaves its input in build-fuzz/.
#
# Environment: CXX (default clang++), BUILD (default build-fuzz under the source tree).
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
target=${1:-all}
seconds=${2:-60}
cxx=${CXX:-clang++}
build=${BUILD:-$root/build-fuzz}

# clang and its libFuzzer and sanitizer runtimes.
"$root/scripts/prerequisites.sh" fuzz

case $target in
  image|keys|text) targets=$target ;;
  all) targets="image keys text" ;;
  *) echo "usage: $0 [image|keys|text|all] [SECONDS]" >&2; exit 2 ;;
esac

# The editor's core and the in-memory console: what the tests link, without GoogleTest. The
# core is the shared part of the console (its top folder and services/), the three layers above
# it and the driver; the terminal backend and main() stay out.
core="console/memory/memory.cpp app/driver.cpp"
for dir in console console/services track screen edit; do
  for source in "$root"/$dir/*.cpp; do core="$core $dir/$(basename "$source")"; done
done

mkdir -p "$build/generated"
# The version header, as CMake makes it from dist/version.h.in.
version=$(sed -n 's/^project(quorvax VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
copyright=$(sed -n 's/^set(QUORVAX_COPYRIGHT "\(.*\)")$/\1/p' "$root/CMakeLists.txt")
bugs=$(sed -n 's/^set(QUORVAX_BUG_ADDRESS "\(.*\)")$/\1/p' "$root/CMakeLists.txt")
sed -e "s/@PROJECT_VERSION@/$version/" -e "s/@QUORVAX_COPYRIGHT@/$copyright/" \
  -e "s/@QUORVAX_BUG_ADDRESS@/$bugs/" \
  "$root/dist/version.h.in" > "$build/generated/version.h"
for name in $targets; do
  echo "building fuzz_$name"
  (cd "$root" && $cxx -std=c++20 -g -O1 -fno-omit-frame-pointer \
    -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -I "$root" -I "$build/generated" $core "fuzz/fuzz_$name.cpp" -o "$build/fuzz_$name")
done

for name in $targets; do
  mkdir -p "$build/corpus/$name"
  echo "running fuzz_$name for $seconds s"
  (cd "$build" && ./"fuzz_$name" -max_total_time="$seconds" -timeout=10 -max_len=4096 \
    "corpus/$name" "$root/fuzz/corpus/$name")
done
