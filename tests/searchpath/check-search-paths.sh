#!/bin/sh
# Fails when an ELF file among the given files or under the given folders has
# an empty, relative or "." entry in its DT_RPATH or DT_RUNPATH. The dynamic
# linker takes such an entry from the folder the program is started in, so a
# library placed there would run inside it. $ORIGIN-based entries are relative
# to the file itself and absolute ones are fixed: both are fine.
# usage: check-search-paths.sh PATH...
set -eu

# readelf names each file before its dynamic section when it is given more than
# one: /dev/null, which it refuses, makes that so for a single file too.
found=$(find "$@" -type f -exec readelf -d -W /dev/null {} + 2>/dev/null | awk '
    /^File: / { file = substr($0, 7) }
    /\((RPATH|RUNPATH)\)/ {
        kind = $2
        gsub(/[()]/, "", kind)
        value = $0
        sub(/^[^[]*\[/, "", value)
        sub(/\]$/, "", value)
        count = split(value, entries, ":")
        if (count == 0) print file ": " kind " [] is empty"
        for (i = 1; i <= count; i++)
            if (entries[i] !~ /^(\/|\$ORIGIN(\/|$)|\$\{ORIGIN\}(\/|$))/)
                print file ": " kind " [" value "] has the entry \047" entries[i] "\047"
    }')
if [ -n "$found" ]; then
    echo "$found" >&2
    echo "check-search-paths: an empty, relative or '.' entry searches the current folder" >&2
    exit 1
fi
