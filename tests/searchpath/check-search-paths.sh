#!/bin/sh
# Fails when an ELF file among the given files or under the given folders has
# an empty, relative or "." entry in its DT_RPATH or DT_RUNPATH. The dynamic
# linker takes such an entry from the folder the program is started in, so a
# library placed there would run inside it. $ORIGIN-based entries are relative
# to the file itself and absolute ones are fixed: both are fine.
# usage: check-search-paths.sh PATH...
set -eu

# "FILE: KIND entry" for every entry that is not absolute or $ORIGIN-based.
unsafe_entries() {
    readelf -d -W "$1" 2>/dev/null | sed -n 's/.*(\(RPATH\|RUNPATH\)).*\[\(.*\)\]$/\1 \2/p' |
        while read -r kind value; do
            rest=$value:
            while [ -n "$rest" ]; do
                entry=${rest%%:*}
                rest=${rest#*:}
                case $entry in
                    /* | '$ORIGIN' | '$ORIGIN/'* | '${ORIGIN}' | '${ORIGIN}/'*) ;;
                    *) echo "$1: $kind [$value] has the entry '$entry'" ;;
                esac
            done
        done
}

found=$(find "$@" -type f | while IFS= read -r file; do unsafe_entries "$file"; done)
if [ -n "$found" ]; then
    echo "$found" >&2
    echo "check-search-paths: an empty, relative or '.' entry searches the current folder" >&2
    exit 1
fi
