# Shared by the scripts: Debian packages and the build.
# shellcheck shell=bash

SKYLOFT_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR_SET="${BUILD_DIR:-}"
BUILD_DIR="${BUILD_DIR:-$SKYLOFT_ROOT/build}"

BUILD_PACKAGES=(cmake ninja-build g++ pkg-config qtbase5-dev qtwebengine5-dev libqt5webchannel5-dev
    qttools5-dev qttools5-dev-tools libsecret-1-dev libsodium-dev libssl-dev)
# The same build on Qt 6 (-DSKYLOFT_QT_MAJOR=6): the packages above but Qt 5's, and Qt 6's.
QT6_BUILD_PACKAGES=()
for _pkg in "${BUILD_PACKAGES[@]}"; do
    case "$_pkg" in *qt*5*) ;; *) QT6_BUILD_PACKAGES+=("$_pkg") ;; esac
done
QT6_BUILD_PACKAGES+=(qt6-base-dev qt6-base-dev-tools qt6-webengine-dev qt6-webchannel-dev
    qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools qt6-5compat-dev libgl-dev qt6-translations-l10n)
# Its Wayland plugin, for the test under a headless compositor.
QT6_TEST_PACKAGES=(qt6-wayland)
# FreeRDP: Debian 13 ships only FreeRDP 3; on Debian 12 the tests run FreeRDP 2 from the release
# and FreeRDP 3 from bookworm-backports side by side.
# SKYLOFT_DEBIAN_CODENAME names another release, for scripts that prepare a root of it.
debian_codename() {
    if [ -n "${SKYLOFT_DEBIAN_CODENAME:-}" ]; then
        echo "$SKYLOFT_DEBIAN_CODENAME"
    else
        (. /etc/os-release 2>/dev/null && echo "${VERSION_CODENAME:-}")
    fi
}
# The fuzzer and sanitizer runs take the release's own clang.
# Packages Debian 12 has in a version too old for the tests: taken from bookworm-backports (weston
# 10's kiosk shell maps no window on the headless backend; 14 does).
BACKPORTED_PACKAGES=()
if [ "$(debian_codename)" = bookworm ]; then
    BACKPORTED_PACKAGES=(weston)
    FREERDP_PACKAGES=(freerdp2-x11 freerdp2-shadow-x11 freerdp3-x11 freerdp3-shadow-x11)
    CLANG_VERSION=14
    export SKYLOFT_TEST_FREERDP="2 3"
else
    FREERDP_PACKAGES=(freerdp3-x11 freerdp3-shadow-x11)
    CLANG_VERSION=19
    export SKYLOFT_TEST_FREERDP=3
fi
RUN_PACKAGES=(xvfb xauth "${FREERDP_PACKAGES[@]}" openssl fonts-wqy-zenhei dbus gnome-keyring
    qttranslations5-l10n)
TEST_PACKAGES=(dbus-x11 libsecret-tools "clang-$CLANG_VERSION" "libclang-rt-$CLANG_VERSION-dev" x11-utils xdotool openbox imagemagick lintian dpkg-dev file desktop-file-utils x11-xserver-utils)

# A Wayland-only session: a headless compositor, Qt 5's Wayland plugin, FreeRDP's Wayland client.
TEST_PACKAGES+=(weston qtwayland5 freerdp3-wayland)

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
    local wanted=() b
    for p in "${missing[@]}"; do
        for b in "${BACKPORTED_PACKAGES[@]}"; do
            [ "$p" != "$b" ] || p="$p/bookworm-backports"
        done
        wanted+=("$p")
    done
    case " ${wanted[*]}" in *" freerdp3-"* | *"/bookworm-backports"*) add_backports "${sudo[@]}" ;; esac
    "${sudo[@]}" apt-get update
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y "${wanted[@]}"
}

# Debian 12 has FreeRDP 3 only in bookworm-backports. Its apt source is derived from the system's
# own Debian entry (the same mirror and keyring), so no host name is written into this repository.
add_backports() {
    [ "$(debian_codename)" = bookworm ] || return 0
    grep -rqs 'bookworm-backports' /etc/apt/sources.list /etc/apt/sources.list.d/ && return 0
    local uri="" keyring=""
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
        # The deb822 stanza whose suites include plain "bookworm".
        read -r uri keyring < <(awk '
            /^[[:space:]]*$/ { if (suite && uri) exit; suite=0; uri=""; key=""; next }
            /^URIs:/ { uri=$2 }
            /^Signed-By:/ { key=$2 }
            /^Suites:/ { for (i = 2; i <= NF; i++) if ($i == "bookworm") suite=1 }
            END { if (suite && uri) print uri, key }' /etc/apt/sources.list.d/debian.sources) || true
    fi
    if [ -z "$uri" ] && [ -f /etc/apt/sources.list ]; then
        uri="$(awk '$1 == "deb" { n = 2; if ($2 ~ /^\[/) while ($n !~ /\]$/) n++; if ($2 ~ /^\[/) n++;
                                  if ($(n+1) == "bookworm") { print $n; exit } }' /etc/apt/sources.list)"
    fi
    if [ -z "$uri" ]; then
        echo "No Debian 12 apt source found to derive bookworm-backports from." >&2
        return 1
    fi
    echo "Adding bookworm-backports from $uri"
    {
        echo "Types: deb"
        echo "URIs: $uri"
        echo "Suites: bookworm-backports"
        echo "Components: main"
        if [ -n "$keyring" ]; then echo "Signed-By: $keyring"; fi
    } | "$@" tee /etc/apt/sources.list.d/skyloft-backports.sources >/dev/null
}

build_skyloft() {
    # A build directory made by hand keeps the generator it was made with.
    local generator=(-G Ninja)
    [ ! -f "$BUILD_DIR/CMakeCache.txt" ] || generator=()
    cmake -S "$SKYLOFT_ROOT" -B "$BUILD_DIR" "${generator[@]}" "$@"
    cmake --build "$BUILD_DIR" -j"$(nproc)"
}

# Chromium refuses to start as root without its sandbox switched off. Users are never root, so
# only the scripts, which CI runs as root, switch it off.
allow_root_chromium() {
    if [ "$(id -u)" -eq 0 ]; then
        export QTWEBENGINE_CHROMIUM_FLAGS="${QTWEBENGINE_CHROMIUM_FLAGS:-} --no-sandbox"
    fi
}
