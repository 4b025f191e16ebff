#!/usr/bin/env bash
# Builds everything and runs every test: the C++ suites and the Python
# module's under every interpreter found (pyenv's versions, else PATH's,
# one of them under valgrind); the C++ suites again with AddressSanitizer
# and UndefinedBehaviorSanitizer; each fuzz target briefly; then the 32-bit
# Windows build's suites under Wine.
source "$(dirname "$0")/common.sh"
# Debian's setuptools and wheel, for building wheels offline, and its pip,
# which knows the wheels' manylinux tags; its build
# front-end, for the sdist the README makes; its mypy,
# which must find the installed stubs; MeCab and NAIST-JDIC, which the text
# front-end reads kanji with.
ensure_packages valgrind python3-setuptools-whl python3-wheel-whl python3-pip-whl python3-build python3-mypy \
    libmecab2 open-jtalk-mecab-naist-jdic
# The real synthesizer's source, where the machine keeps it beside the
# clone: the tests then compare murlane with it.
real_synth=()
if [ -d "$ROOT/../shared/synth/mbrola" ]; then
    real_synth=(-DMURLANE_REAL_SYNTH="$(cd "$ROOT/../shared/synth" && pwd)")
fi
configure_and_build "${real_synth[@]}"

interpreters=$BUILD/python-interpreters.txt
echo "Python interpreters tested:"
sed 's/^/  /' "$interpreters"
grep -q '^2\.7\.' "$interpreters" || { echo "error: no Python 2.7 with headers found" >&2; exit 1; }
grep -q '^3\.' "$interpreters" || { echo "error: no Python 3 with headers found" >&2; exit 1; }

ctest --test-dir "$BUILD" -j"$(nproc)" --output-on-failure

# The C++ suites with AddressSanitizer and UndefinedBehaviorSanitizer (the
# build the fuzz targets share), then each fuzz target for a short while.
configure_and_build_sanitized
ctest --test-dir "$SANITIZE_BUILD" -j"$(nproc)" --output-on-failure
bash "$ROOT/scripts/fuzz.sh" "${MURLANE_FUZZ_SECONDS:-15}"

# 32-bit Windows: cross-built with mingw-w64, run under Wine in a prefix of
# its own that goes with this run; its engine's samples compared with the
# native build's.
ensure_windows_tools
WINDOWS_BUILD=${MURLANE_WINDOWS_BUILD_DIR:-$ROOT/build-windows}
cmake -S "$ROOT" -B "$WINDOWS_BUILD" -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-i686.cmake" \
      -DMURLANE_WERROR=ON -DMURLANE_NATIVE_BUILD="$BUILD" "${real_synth[@]}" >/dev/null
cmake --build "$WINDOWS_BUILD" -j"$(nproc)"
wine_home=$(mktemp -d)
trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$wine_home"' EXIT
export WINEPREFIX=$wine_home/prefix WINEARCH=win32 WINEDEBUG=-all
wineboot --init >/dev/null 2>&1 || { echo "error: Wine cannot start" >&2; exit 1; }
ctest --test-dir "$WINDOWS_BUILD" --output-on-failure
