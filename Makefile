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

.PHONY: run test bench fuzz deps build build-test

deps:
	@bash scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DLARKBAY_TESTS=OFF -DLARKBAY_BENCH=ON
	ninja -C $(BUILD_DIR) -j $(JOBS)

run: build
	bash scripts/run-client.sh $(BUILD_DIR)

build-test: deps
	cmake -S . -B $(TEST_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
	  -DCMAKE_C_FLAGS_DEBUG="-O1 -g" -DLARKBAY_SANITIZE=ON -DLARKBAY_TESTS=ON -DLARKBAY_BENCH=OFF
	ninja -C $(TEST_BUILD_DIR) -j $(JOBS)

# After the main tests: every fuzz target replays its corpus and makes a short fixed-seed run.
test: build-test
	bash scripts/run-tests.sh $(TEST_BUILD_DIR)
	JOBS=$(JOBS) bash scripts/run-fuzz.sh check $(FUZZ_BUILD_DIR)

fuzz: deps
	JOBS=$(JOBS) FUZZ_SECONDS=$(FUZZ_SECONDS) bash scripts/run-fuzz.sh fuzz $(FUZZ_BUILD_DIR)

bench: build
	bash scripts/run-bench.sh $(BUILD_DIR)
