# Convenience targets; CMake does the building.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
PREFIX ?= /usr/local
DESTDIR ?=

.PHONY: program build run test test-plain test-sanitize install uninstall deb screen-picture \
	bench storm clean

# Checks for the Debian packages a job needs and installs those that are missing (see the
# script); it takes a few milliseconds when all are there.
PREREQUISITES = scripts/prerequisites.sh

# The program alone, build/quorvax: no test is built, and GoogleTest is not needed.
program:
	@$(PREREQUISITES) build
	cmake -S . -B build $(CMAKE_FLAGS)
	cmake --build build -j $(JOBS) --target quorvax

# The program and every test.
build:
	@$(PREREQUISITES) test
	cmake -S . -B build -DBUILD_TESTING=ON $(CMAKE_FLAGS)
	cmake --build build -j $(JOBS)

# Opens a copy of the demo family in build/demo, so the files in examples/ never change. A demo
# file is copied only when build/demo lacks it: edits and new links made there are kept from
# one run to the next, until build/demo (or build) is removed.
run: program
	@mkdir -p build/demo
	@for file in examples/DEMO.*; do \
	  [ -e "build/demo/$${file#examples/}" ] || cp "$$file" build/demo/; \
	done
	cd build/demo && ../quorvax 'DEMO.!01'

# Every test: the normal build (unit, session, tmux, document and script tests), then the unit
# and session tests again under AddressSanitizer and UndefinedBehaviorSanitizer.
test: test-plain test-sanitize

# ctest in the build directory $(1) with the arguments $(2), then why each skipped test was
# skipped (a row that needs root, for another user), which ctest's summary leaves out; the
# status is ctest's.
define run_ctest
cd $(1) && rm -f ctest-results.xml && \
  { ctest --output-on-failure -j $(JOBS) --output-junit ctest-results.xml $(2); status=$$?; \
    python3 '$(CURDIR)/scripts/skipped_tests.py' ctest-results.xml; exit $$status; }
endef

test-plain: build
	@$(call run_ctest,build,)

test-sanitize:
	@$(PREREQUISITES) test
	cmake -S . -B build-sanitize -DBUILD_TESTING=ON -DQUORVAX_SANITIZE=ON $(CMAKE_FLAGS)
	cmake --build build-sanitize -j $(JOBS)
	@$(call run_ctest,build-sanitize,-LE 'e2e|docs|scripts')

# A Release build in build-release/, installed stripped under PREFIX (and DESTDIR, for staging):
# the program, its man page, the bash completion and the copyright file. The files written, with
# DESTDIR in front, are listed in build-release/installed_files.txt for `make uninstall`.
# Run by root in a checkout of another user's (sudo make install), the build runs as that user
# and root only copies, so that build-release/ stays the user's for every other target.
INSTALLED = build-release/installed_files.txt
OWNER_IDS := $(shell stat -c '%u %g' .)
AS_OWNER := $(if $(filter 0,$(shell id -u)),$(if $(filter 0,$(firstword $(OWNER_IDS))),,\
  setpriv --reuid=$(firstword $(OWNER_IDS)) --regid=$(lastword $(OWNER_IDS)) --clear-groups))
install:
	@$(PREREQUISITES) build
	$(AS_OWNER) cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)
	$(AS_OWNER) cmake --build build-release -j $(JOBS) --target quorvax quorvax_docs
	DESTDIR='$(DESTDIR)' cmake --install build-release --strip --prefix '$(PREFIX)'
	sed 's|^|$(DESTDIR)|' build-release/install_manifest.txt > $(INSTALLED)
	$(if $(AS_OWNER),chown --reference=build-release build-release/install_manifest.txt $(INSTALLED))

# Removes the files the last `make install` wrote.
uninstall:
	@test -f $(INSTALLED) || { echo "nothing to uninstall: no $(INSTALLED)"; exit 1; }
	while IFS= read -r file || [ -n "$$file" ]; do rm -f -- "$$file"; done < $(INSTALLED)
	rm -f $(INSTALLED)

# The Debian source and binary packages (debian/), built by dpkg-buildpackage from a copy of the
# sources in build-deb/: build-deb/quorvax_VERSION_ARCH.deb, the .dsc and its tarball, the
# .changes. Two runs on one commit give the same files.
deb:
	@$(PREREQUISITES) package
	scripts/build-deb.sh -j$(JOBS)

# Draws doc/screen.svg, the README's picture, again from what the program shows now.
screen-picture: program
	@$(PREREQUISITES) test
	python3 doc/draw_screen.py build/quorvax

# A longer key storm than the one in make test: QUORVAX_STORM_SEEDS seeds of random keys.
SEEDS ?= 500
storm: build
	cd build && QUORVAX_STORM_SEEDS=$(SEEDS) ./tests/robust_storm_test

# Measures bytes per key, start-up, the family search and memory (doc/benchmark.md); builds in Release.
bench:
	@$(PREREQUISITES) test
	cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release
	cmake --build build-release -j $(JOBS)
	python3 bench/run.py build-release

clean:
	rm -rf build build-sanitize build-release build-deb
