# Entry points for people and CI. Each target installs what is missing when run as root.
PRESET ?= default
JOBS   ?= $(shell nproc)

BUILD_PACKAGES := cmake make g++ gcc libboost-dev libboost-thread-dev libgtest-dev libgmock-dev \
                  nlohmann-json3-dev
FUZZ_PACKAGES  := clang libclang-rt-14-dev
BENCH_PACKAGES := libbenchmark-dev libicu-dev

.PHONY: all deps deps-fuzz deps-bench build test demo fuzz bench clean

all: build

deps:
	@sh .ci/ensure-packages $(BUILD_PACKAGES)

deps-fuzz:
	@sh .ci/ensure-packages $(FUZZ_PACKAGES)

deps-bench:
	@sh .ci/ensure-packages $(BENCH_PACKAGES)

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

clean:
	rm -rf build
