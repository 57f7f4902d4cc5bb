# Entry points for people and CI. Each target installs what is missing when run as root.
PRESET ?= default
JOBS   ?= $(shell nproc)

BUILD_PACKAGES := cmake make g++ gcc libboost-dev libboost-thread-dev libgtest-dev libgmock-dev \
                  nlohmann-json3-dev
FUZZ_PACKAGES  := clang libclang-rt-14-dev
BENCH_PACKAGES := libbenchmark-dev
LINT_PACKAGES  := clang-tidy cppcheck clang-format python3 git

.PHONY: all deps deps-fuzz deps-bench deps-lint build test demo fuzz bench lint clean

all: build

deps:
	@sh .ci/ensure-packages $(BUILD_PACKAGES)

deps-fuzz:
	@sh .ci/ensure-packages $(FUZZ_PACKAGES)

deps-bench:
	@sh .ci/ensure-packages $(BENCH_PACKAGES)

deps-lint:
	@sh .ci/ensure-packages $(LINT_PACKAGES)

build: deps
	cmake --preset $(PRESET)
	cmake --build --preset $(PRESET) -j $(JOBS)

test: build
	ctest --preset $(PRESET) -j $(JOBS)

# Runs the stand-in host against the plug-in and the stand-in library's built-in inventory.
demo: build
	./build/$(PRESET)/platform/host/wbhost

fuzz: deps deps-fuzz
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS)

bench: deps deps-bench
	cmake --preset bench
	cmake --build --preset bench -j $(JOBS)

# clang-format, clang-tidy and cppcheck over every tracked C/C++ file; fails on any finding.
# Needs only the compile databases: the presets are configured, not built.
lint: deps deps-fuzz deps-bench deps-lint
	cmake --preset default
	cmake --preset fuzz
	cmake --preset bench
	bash .ci/lint $(JOBS)

clean:
	rm -rf build
