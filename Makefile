# Convenience targets; CMake does the building.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

.PHONY: build run test test-plain test-sanitize bench storm clean

build:
	cmake -S . -B build $(CMAKE_FLAGS)
	cmake --build build -j $(JOBS)

# Opens a scratch copy of the demo family, so the copy in examples/ never changes.
run: build
	rm -rf build/demo && mkdir -p build/demo && cp examples/DEMO.* build/demo/
	cd build/demo && ../quorvax DEMO.!01

# Every test: the normal build (unit, session and tmux tests), then the unit and session tests
# again under AddressSanitizer and UndefinedBehaviorSanitizer.
test: test-plain test-sanitize

test-plain: build
	cd build && ctest --output-on-failure -j $(JOBS)

test-sanitize:
	cmake -S . -B build-sanitize -DQUORVAX_SANITIZE=ON $(CMAKE_FLAGS)
	cmake --build build-sanitize -j $(JOBS)
	cd build-sanitize && ctest --output-on-failure -j $(JOBS) -LE e2e

# A longer key storm than the one in make test: QUORVAX_STORM_SEEDS seeds of random keys.
SEEDS ?= 500
storm: build
	cd build && QUORVAX_STORM_SEEDS=$(SEEDS) ./tests/robust_storm_test

# Measures bytes per key, start-up, the family search and memory (see README); builds in Release.
bench:
	cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release
	cmake --build build-release -j $(JOBS)
	python3 bench/run.py build-release

clean:
	rm -rf build build-sanitize build-release
