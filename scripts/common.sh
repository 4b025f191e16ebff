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

configure_and_build() {
    ensure_packages cmake g++ make libgtest-dev
    cmake -S "$ROOT" -B "$BUILD" -DMURLANE_WERROR=ON "$@" >/dev/null
    cmake --build "$BUILD" -j"$(nproc)"
}
