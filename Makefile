# make run   : install what is needed, build, start the client
# make test  : install what is needed, build with sanitizers, run every test under Xvfb
# make bench : install what is needed, build optimised, run the benchmarks
# make fuzz  : install what is needed, build the fuzz targets, run each for FUZZ_SECONDS
BUILD_DIR      ?= build
TEST_BUILD_DIR ?= build-asan
FUZZ_BUILD_DIR ?= build-fuzz
FUZZ_SECONDS   ?= 60
JOBS           ?= $(shell nproc)

# Clean clones in other folders share the compiler cache.
export CCACHE_BASEDIR  := $(CURDIR)
export CCACHE_NOHASHDIR := true
export CCACHE_SLOPPINESS := pch_defines,time_macros,include_file_mtime,include_file_ctime
# A miss compiles once: the compiler's own dependency list replaces a preprocessor pass.
export CCACHE_DEPEND := true
# Room for the sanitizer, Release and fuzz trees at once, so none evicts the others.
export CCACHE_MAXSIZE ?= 20G

.PHONY: run test bench fuzz deps build build-test

deps:
	@bash scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DLARKBAY_TESTS=OFF -DLARKBAY_BENCH=ON
	ninja -C $(BUILD_DIR) -j $(JOBS)

run: build
	bash scripts/run-client.sh $(BUILD_DIR)

# The sanitizer tree: clang-14 at -O0 with line tables only. The same AddressSanitizer and
# UndefinedBehaviorSanitizer checks and the same file:line in every report as g++ -O1 -g, in
# less than half the compile time and disk. The shipped build (build, bench) stays g++.
TEST_CC  ?= clang-14
TEST_CXX ?= clang++-14
build-test: deps
	cmake -S . -B $(TEST_BUILD_DIR) -G Ninja -DCMAKE_C_COMPILER=$(TEST_CC) -DCMAKE_CXX_COMPILER=$(TEST_CXX) \
	  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O0 -g1" -DCMAKE_C_FLAGS_DEBUG="-O0 -g1" \
	  -DLARKBAY_SANITIZE=ON -DLARKBAY_TESTS=ON -DLARKBAY_BENCH=OFF -DLARKBAY_SHARED_LIBS=ON
	ninja -C $(TEST_BUILD_DIR) -j $(JOBS)

# After the main tests: every fuzz target replays its corpus and makes a short fixed-seed run.
# With cores to spare the fuzz stage runs beside the tests, at a lower priority: the tests'
# last minutes are a few long programs that leave most cores idle. With few cores it runs
# after them, so that neither slows the other's timing.
FUZZ_BESIDE ?= $(shell [ $(JOBS) -ge 6 ] && echo yes || echo no)

test: build-test
ifeq ($(FUZZ_BESIDE),yes)
	@mkdir -p $(FUZZ_BUILD_DIR)
	@JOBS=$(JOBS) nice -n 10 bash scripts/run-fuzz.sh check $(FUZZ_BUILD_DIR) \
	  > $(FUZZ_BUILD_DIR)/check.out 2>&1 & fuzz=$$!; \
	bash scripts/run-tests.sh $(TEST_BUILD_DIR); tests=$$?; \
	wait $$fuzz; fuzzed=$$?; cat $(FUZZ_BUILD_DIR)/check.out; \
	[ $$tests -eq 0 ] && [ $$fuzzed -eq 0 ]
else
	bash scripts/run-tests.sh $(TEST_BUILD_DIR)
	JOBS=$(JOBS) bash scripts/run-fuzz.sh check $(FUZZ_BUILD_DIR)
endif

fuzz: deps
	JOBS=$(JOBS) FUZZ_SECONDS=$(FUZZ_SECONDS) bash scripts/run-fuzz.sh fuzz $(FUZZ_BUILD_DIR)

bench: build
	bash scripts/run-bench.sh $(BUILD_DIR)
