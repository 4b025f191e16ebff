# Shared by the scripts: installs what the build needs, and configures.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${MURLANE_BUILD_DIR:-$ROOT/build}

# Installs the Debian packages among "$@" that are missing.
ensure_packages() {
    local missing=()
    for pkg in "$@"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "installing: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
}

# Wine runs 32-bit Windows programs only with Debian's i386 packages.
ensure_windows_tools() {
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
        local sudo=()
        [ "$(id -u)" -eq 0 ] || sudo=(sudo)
        "${sudo[@]}" dpkg --add-architecture i386
    fi
    ensure_packages g++-mingw-w64-i686 wine wine32:i386
}

# The clang build with AddressSanitizer and UndefinedBehaviorSanitizer that
# the sanitizer suites and the fuzz targets share; builds the targets named.
SANITIZE_BUILD=${MURLANE_SANITIZE_BUILD_DIR:-$ROOT/build-sanitize}
configure_and_build_sanitized() {
    ensure_packages clang libclang-rt-14-dev cmake make
    CC=clang CXX=clang++ cmake -S "$ROOT" -B "$SANITIZE_BUILD" -DMURLANE_SANITIZE=ON -DMURLANE_FUZZ=ON \
        -DMURLANE_PYTHON=OFF -DMURLANE_WERROR=ON >/dev/null
    cmake --build "$SANITIZE_BUILD" -j"$(nproc)" "$@"
}

configure_and_build() {
    ensure_packages cmake g++ make libgtest-dev locales
    cmake -S "$ROOT" -B "$BUILD" -DMURLANE_WERROR=ON "$@" >/dev/null
    cmake --build "$BUILD" -j"$(nproc)"
}
