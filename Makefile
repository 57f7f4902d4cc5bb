# Entry points for people and CI. Each target installs what is missing when run as root.
PRESET ?= default
JOBS   ?= $(shell nproc)

# The libraries and programs; the test programs need GoogleTest besides.
COMPILE_PACKAGES := cmake make g++ gcc libboost-dev libboost-thread-dev nlohmann-json3-dev
BUILD_PACKAGES := $(COMPILE_PACKAGES) libgtest-dev libgmock-dev
FUZZ_PACKAGES  := clang libclang-rt-14-dev
BENCH_PACKAGES := libbenchmark-dev libicu-dev
# The Debian packages: dpkg-shlibdeps and dpkg-deb, file and binutils for the
# split of the debug symbols, help2man for wbhost's manual page.
PACKAGE_PACKAGES := $(COMPILE_PACKAGES) dpkg-dev file binutils help2man
ABI_PACKAGES   := abigail-tools
# Checking the packages: lintian, the installed plug-in's ABI, pkgconf for the
# build of the kit's example.
CHECK_PACKAGES := $(ABI_PACKAGES) lintian pkgconf
MEMCHECK_PACKAGES := valgrind
LINT_PACKAGES  := clang-tidy cppcheck clang-format python3 git

# The plug-in of the default preset, and the ABI it must keep.
ABI_PLUGIN   := build/default/provider/libhorlo_wbprovider.so
ABI_BASELINE := abi/horlo_wbprovider.abi

.PHONY: all deps deps-fuzz deps-bench deps-package deps-abi deps-check build test demo fuzz \
        bench clean package install-check abi-check abi-baseline deps-memcheck memcheck deps-lint \
        lint

all: build

deps:
	@sh .ci/ensure-packages $(BUILD_PACKAGES)

deps-fuzz:
	@sh .ci/ensure-packages $(FUZZ_PACKAGES)

deps-bench:
	@sh .ci/ensure-packages $(BENCH_PACKAGES)

deps-package:
	@sh .ci/ensure-packages $(PACKAGE_PACKAGES)

deps-abi:
	@sh .ci/ensure-packages $(ABI_PACKAGES)

deps-check:
	@sh .ci/ensure-packages $(CHECK_PACKAGES)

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
	./build/$(PRESET)/platform/host/wbhost/wbhost

fuzz: deps deps-fuzz
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS)

bench: deps deps-bench
	cmake --preset bench
	cmake --build --preset bench -j $(JOBS)

# The two Debian packages (plug-in, developer kit) and their debug symbols,
# into build/package/packages/. The package preset is the default one without
# the tests and without -Werror: a newer compiler's new warning must not stop a
# packager; the developer presets and CI keep warnings errors.
package: deps-package
	cmake --preset package
	cmake --build --preset package -j $(JOBS)
	cpack --config build/package/CPackConfig.cmake

# Runs lintian over the packages, installs them on this machine with apt-get
# (as root), runs the installed wbhost against the installed plug-in, builds
# the kit's example against the installed kit, then purges them and checks
# nothing is left.
install-check: deps-package deps-check
	sh .ci/install-check build/package $(ABI_BASELINE)

# The plug-in's ABI against the committed baseline; abi-baseline rewrites the
# baseline on purpose after an intended change of the binary interface.
abi-check: deps-abi
	$(MAKE) build PRESET=default
	abidiff --exported-interfaces-only $(ABI_BASELINE) $(ABI_PLUGIN)

abi-baseline: deps-abi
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
