#!/bin/sh
# The search-path check against copies of two fixture libraries, one with a
# DT_RPATH and one with a DT_RUNPATH, each rewritten to every kind of entry.
# usage: check-search-paths-test.sh CHECK RPATH_FIXTURE RUNPATH_FIXTURE
set -eu
check=$1
shift
work=$(mktemp -d "${TMPDIR:-/tmp}/search-paths.XXXXXX")
trap 'rm -rf "$work"' EXIT
trap 'exit 1' HUP INT TERM

failures=0
# verdict search-path: the check must pass (safe) or fail (unsafe) on it.
while read -r verdict path; do
    for fixture in "$@"; do
        copy=$work/$(basename "$fixture")
        cp "$fixture" "$copy"
        printf 'file(RPATH_SET FILE "%s" NEW_RPATH "%s")\n' "$copy" "$path" >"$work/set.cmake"
        cmake -P "$work/set.cmake" >/dev/null
        if sh "$check" "$work" >"$work/out" 2>&1; then got=safe; else got=unsafe; fi
        if [ "$got" != "$verdict" ]; then
            echo "$(basename "$fixture") with '$path': expected $verdict, the check said $got" >&2
            cat "$work/out" >&2
            failures=$((failures + 1))
        fi
        rm -f "$copy"
    done
done <<'CASES'
safe /opt/maker/lib
safe /opt/maker/lib:/usr/lib/extra/
safe $ORIGIN
safe $ORIGIN/../lib/horlo_wbprovider/standin
safe ${ORIGIN}/lib:/opt/lib
unsafe /opt/maker/lib:
unsafe :/opt/maker/lib
unsafe /opt/a::/opt/b
unsafe :
unsafe .
unsafe ./lib
unsafe lib
unsafe /opt/a:../lib
unsafe $LIB/extra
unsafe $ORIGINAL
CASES
[ "$failures" -eq 0 ]
