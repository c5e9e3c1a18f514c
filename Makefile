# make run   : install what is needed, build, start the client
# make test  : install what is needed, build with sanitizers, run every test under Xvfb
# make bench : install what is needed, build optimised, run the benchmarks
BUILD_DIR      ?= build
TEST_BUILD_DIR ?= build-asan
JOBS           ?= $(shell nproc)

# Clean clones in other folders share the compiler cache.
export CCACHE_BASEDIR  := $(CURDIR)
export CCACHE_NOHASHDIR := true
export CCACHE_SLOPPINESS := pch_defines,time_macros,include_file_mtime,include_file_ctime

.PHONY: run test bench deps build build-test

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

test: build-test
	bash scripts/run-tests.sh $(TEST_BUILD_DIR)

bench: build
	bash scripts/run-bench.sh $(BUILD_DIR)
