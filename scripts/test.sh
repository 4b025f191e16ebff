#!/usr/bin/env bash
# Builds everything and runs every test: the C++ suites, and the Python
# module's under every interpreter found (pyenv's versions, else PATH's).
source "$(dirname "$0")/common.sh"
configure_and_build

interpreters=$BUILD/python-interpreters.txt
echo "Python interpreters tested:"
sed 's/^/  /' "$interpreters"
grep -q '^2\.7\.' "$interpreters" || { echo "error: no Python 2.7 with headers found" >&2; exit 1; }
grep -q '^3\.' "$interpreters" || { echo "error: no Python 3 with headers found" >&2; exit 1; }

ctest --test-dir "$BUILD" -j"$(nproc)" --output-on-failure
