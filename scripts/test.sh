#!/usr/bin/env bash
# Builds everything and runs every test.
source "$(dirname "$0")/common.sh"
configure_and_build
ctest --test-dir "$BUILD" -j"$(nproc)" --output-on-failure
