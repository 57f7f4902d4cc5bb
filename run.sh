#!/bin/sh
# The one entry point on a fresh machine: brings make itself, then runs the
# Makefile target given (test, demo, package, install-check, lint, ...), which
# installs the rest.
set -e
cd "$(dirname "$0")"
sh .ci/ensure-packages make
exec make "$@"
