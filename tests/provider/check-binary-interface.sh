#!/bin/sh
# The binary interface of an installed plug-in: exactly the two entry points,
# with C linkage; nothing of Boost, the standard library or any template
# visible; no NEEDED entry beyond the C and C++ runtimes, Boost.Thread (with
# Boost.Atomic, which Boost's CMake package links with it; unoptimised builds
# keep it), the system library and the sanitizer runtimes given as EXTRA (a
# regular expression); no RPATH or RUNPATH.
# usage: check-binary-interface.sh PLUGIN [EXTRA]
set -eu
plugin=$1
extra=${2:-}
failed=0
fail() {
    echo "$plugin: $*" >&2
    failed=1
}

exports=$(nm -D --defined-only "$plugin" | awk '{ print $3 }' | sort | tr '\n' ' ')
[ "$exports" = "GetIOControlNames ReleasingAppRef " ] ||
    fail "exports '$exports', not exactly GetIOControlNames and ReleasingAppRef"

leaked=$(nm -D --defined-only --demangle "$plugin" | cut -d' ' -f3- | grep -E 'boost::|std::|<' || true)
[ -z "$leaked" ] || fail "exports Boost, std:: or template symbols: $leaked"

allowed='libc\.so\.6|libm\.so\.6|libgcc_s\.so\.1|libstdc\+\+\.so\.6|ld-linux-x86-64\.so\.2'
allowed="$allowed|libboost_(thread|atomic)\.so\.[0-9.]+|libzusysapi\.so\.1"
[ -z "$extra" ] || allowed="$allowed|$extra"
needed=$(readelf -d "$plugin" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p')
echo "$needed" | grep -q '^libzusysapi\.so\.1$' || fail "does not need libzusysapi.so.1 by name"
unexpected=$(echo "$needed" | grep -Ev "^($allowed)\$" || true)
[ -z "$unexpected" ] || fail "needs unexpected libraries: $unexpected"

searchpath=$(readelf -d "$plugin" | grep -E '\((RPATH|RUNPATH)\)' || true)
[ -z "$searchpath" ] || fail "has a library search path: $searchpath"

exit $failed
