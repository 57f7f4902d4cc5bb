# Entry points for people and CI. Each target installs what is missing when run as root.
PRESET ?= default
JOBS   ?= $(shell nproc)

BUILD_PACKAGES := cmake make g++ gcc libboost-dev libboost-thread-dev libgtest-dev libgmock-dev \
                  nlohmann-json3-dev
FUZZ_PACKAGES  := clang libclang-rt-14-dev
BENCH_PACKAGES := libbenchmark-dev libicu-dev
# lintian and help2man (wbhost's manual page) for the packages; pkgconf for
# install-check's build of the kit's example.
SHIP_PACKAGES  := dpkg-dev file binutils abigail-tools lintian help2man pkgconf
MEMCHECK_PACKAGES := valgrind
LINT_PACKAGES  := clang-tidy cppcheck clang-format python3 git

# The plug-in of the default preset, and the ABI it must keep.
ABI_PLUGIN   := build/default/provider/libhorlo_wbprovider.so
ABI_BASELINE := abi/horlo_wbprovider.abi

.PHONY: all deps deps-fuzz deps-bench deps-ship build test demo fuzz bench clean \
        package install-check abi-check abi-baseline deps-memcheck memcheck deps-lint lint

all: build

deps:
	@sh .ci/ensure-packages $(BUILD_PACKAGES)

deps-fuzz:
	@sh .ci/ensure-packages $(FUZZ_PACKAGES)

deps-bench:
	@sh .ci/ensure-packages $(BENCH_PACKAGES)

deps-ship:
	@sh .ci/ensure-packages $(SHIP_PACKAGES)

deps-memcheck:
	@sh .ci/ensure-packages $(MEMCHECK_PACKAGES)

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

# The two Debian packages (plug-in, developer kit), from the default preset,
# into build/default/packages/.
package: deps-ship
	$(MAKE) build PRESET=default
	cpack --config build/default/CPackConfig.cmake

# Runs lintian over the packages, installs them on this machine with apt-get
# (as root), runs the installed wbhost against the installed plug-in, builds
# the kit's example against the installed kit, then purges them and checks
# nothing is left.
install-check: deps deps-ship
	sh .ci/install-check build/default $(ABI_BASELINE)

# The plug-in's ABI against the committed baseline; abi-baseline rewrites the
# baseline on purpose after an intended change of the binary interface.
abi-check: deps-ship
	$(MAKE) build PRESET=default
	abidiff --exported-interfaces-only $(ABI_BASELINE) $(ABI_PLUGIN)

abi-baseline: deps-ship
	$(MAKE) build PRESET=default
	abidw --exported-interfaces-only --no-corpus-path --no-comp-dir-path --no-show-locs --short-locs \
	      --type-id-style hash --out-file $(ABI_BASELINE) $(ABI_PLUGIN)

# The tests that load the real plug-in, under valgrind memcheck (default preset).
memcheck: deps-memcheck
	$(MAKE) build PRESET=default
	bash .ci/memcheck build/default

# clang-format, clang-tidy and cppcheck over every tracked C/C++ file; fails on any finding.
# Needs only the compile databases: the presets are configured, not built.
lint: deps deps-fuzz deps-bench deps-lint
	cmake --preset default
	cmake --preset fuzz
	cmake --preset bench
	bash .ci/lint $(JOBS)

clean:
	rm -rf build
