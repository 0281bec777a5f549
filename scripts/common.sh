# Shared by the scripts: Debian packages and the build.
# shellcheck shell=bash

SKYLOFT_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$SKYLOFT_ROOT/build}"

BUILD_PACKAGES=(cmake ninja-build g++ pkg-config qtbase5-dev qtwebengine5-dev libqt5webchannel5-dev
    qttools5-dev qttools5-dev-tools libsecret-1-dev libsodium-dev)
RUN_PACKAGES=(xvfb xauth freerdp2-x11 freerdp2-shadow-x11 openssl fonts-wqy-zenhei dbus gnome-keyring)
TEST_PACKAGES=(dbus-x11 libsecret-tools clang-14 libclang-rt-14-dev x11-utils imagemagick lintian dpkg-dev file desktop-file-utils x11-xserver-utils)

# The format check and the Windows check: mingw-w64, and wine for the sealing core's test.
TEST_PACKAGES+=(clang-format g++-mingw-w64-x86-64 wine wine64)

# Installs the packages that are missing. As root apt-get runs directly; otherwise through sudo
# when there is one, or the exact command is printed and the script stops.
ensure_packages() {
    local missing=()
    local p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        if command -v sudo >/dev/null 2>&1; then
            sudo=(sudo)
        else
            echo "Missing Debian packages. Install them as root with:" >&2
            echo "  apt-get update && apt-get install -y ${missing[*]}" >&2
            exit 1
        fi
    fi
    echo "Installing: ${missing[*]}"
    "${sudo[@]}" apt-get update
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y "${missing[@]}"
}

build_skyloft() {
    cmake -S "$SKYLOFT_ROOT" -B "$BUILD_DIR" -G Ninja "$@"
    cmake --build "$BUILD_DIR" -j"$(nproc)"
}

# Chromium refuses to start as root without its sandbox switched off. Users are never root, so
# only the scripts, which CI runs as root, switch it off.
allow_root_chromium() {
    if [ "$(id -u)" -eq 0 ]; then
        export QTWEBENGINE_CHROMIUM_FLAGS="${QTWEBENGINE_CHROMIUM_FLAGS:-} --no-sandbox"
    fi
}
