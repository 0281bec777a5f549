#!/usr/bin/env bash
# Packs the build as a Debian package and checks it: its name and version after the release it
# was built on, the files at their standard paths, the run-time dependencies, no lintian error,
# and that the packaged client starts.
set -euo pipefail
build="$1"
qt="${2:-5}" # Qt's major version
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
(cd "$build" && cpack -G DEB -D CPACK_PACKAGING_INSTALL_PREFIX=/usr -B "$work/out" >/dev/null)
deb="$(ls "$work"/out/skyloft_*.deb)"
fail() { echo "FAIL: $*"; exit 1; }

# Named and versioned after the release: a Debian 13 build links the t64 libraries and cannot
# install on Debian 12, so the two must not pass for one package.
project="$(sed -n 's/^project(Skyloft VERSION \([0-9.]*\).*/\1/p' "$(dirname "$0")/../../CMakeLists.txt").0"
release="$(. /etc/os-release && [ "${ID:-}" = debian ] && [ -n "${VERSION_ID:-}" ] && echo "~deb$VERSION_ID" || true)"
[ "$(dpkg-deb -f "$deb" Version)" = "$project$release" ] ||
    fail "Version is $(dpkg-deb -f "$deb" Version), not $project$release"
[ "$(basename "$deb")" = "skyloft_$project${release}_$(dpkg --print-architecture).deb" ] ||
    fail "file name $(basename "$deb") does not carry the version $project$release"

files="$(dpkg-deb -c "$deb" | awk '{print $6}')"
for f in ./usr/bin/skyloft ./usr/bin/skyloft-host \
         ./usr/share/applications/skyloft.desktop \
         ./usr/share/icons/hicolor/scalable/apps/skyloft.svg ./usr/share/doc/skyloft/copyright \
         ./usr/share/doc/skyloft/changelog.gz ./usr/bin/skyloft-kiosk \
         ./usr/share/skyloft/weston-kiosk.ini ./usr/share/wayland-sessions/skyloft-kiosk.desktop; do
    grep -qx "$f" <<<"$files" || fail "package lacks $f"
done
grep -q '^./usr/local' <<<"$files" && fail "files under /usr/local"

depends="$(dpkg-deb -f "$deb" Depends)"
# Either FreeRDP: Debian 13 has only FreeRDP 3, Debian 12 has FreeRDP 3 only in backports.
grep -q 'freerdp3-x11 | freerdp2-x11' <<<"$depends" || fail "Depends lacks freerdp3-x11 | freerdp2-x11: $depends"
# A CJK font: the interface is Chinese by default, and without one its labels are empty boxes.
grep -qE '(^|, )fonts-wqy-microhei \| fonts-noto-cjk \| fonts-wqy-zenhei(,|$)' <<<"$depends" ||
    fail "Depends lacks a CJK font: $depends"
for d in "libqt${qt}webenginewidgets$qt" "libqt${qt}network$qt" libsecret-1-0 libsodium23; do
    grep -q "$d" <<<"$depends" || fail "Depends lacks $d: $depends"
done
# The kiosk session's Wayland plugin, of this build's Qt.
recommends="$(dpkg-deb -f "$deb" Recommends)"
plugin=$([ "$qt" = 6 ] && echo qt6-wayland || echo qtwayland5)
grep -qw "$plugin" <<<"$recommends" || fail "Recommends lacks $plugin: $recommends"
grep -q 'freerdp3-wayland' <<<"$recommends" || fail "Recommends lacks freerdp3-wayland: $recommends"
other=$(( qt == 5 ? 6 : 5 ))
grep -q "libqt$other" <<<"$depends" && fail "Depends names the other Qt: $depends"

if command -v lintian >/dev/null; then
    errors="$(lintian --no-tag-display-limit "$deb" 2>/dev/null | grep '^E:' || true)"
    [ -z "$errors" ] || fail "lintian: $errors"
fi
if command -v desktop-file-validate >/dev/null; then
    dpkg-deb -x "$deb" "$work/root"
    desktop-file-validate "$work/root/usr/share/applications/skyloft.desktop" || fail "desktop entry"
    desktop-file-validate "$work/root/usr/share/wayland-sessions/skyloft-kiosk.desktop" ||
        fail "kiosk session entry"
fi
# The kiosk session: weston's kiosk shell for Skyloft alone, Skyloft on Wayland without Qt's
# own window frame, and the configuration found beside the script as installed.
dpkg-deb -x "$deb" "$work/root"
kiosk="$work/root/usr/bin/skyloft-kiosk"
[ -x "$kiosk" ] || fail "skyloft-kiosk is not executable"
sh -n "$kiosk" || fail "skyloft-kiosk is no shell script"
grep -qx 'export QT_QPA_PLATFORM=wayland' "$kiosk" || fail "skyloft-kiosk: no Wayland platform"
grep -qx 'export QT_WAYLAND_DISABLE_WINDOWDECORATION=1' "$kiosk" || fail "skyloft-kiosk: decorations"
ini="$work/root/usr/share/skyloft/weston-kiosk.ini"
grep -qx 'shell=kiosk-shell.so' "$ini" || fail "weston-kiosk.ini: not the kiosk shell"
grep -qx 'app-ids=skyloft' "$ini" || fail "weston-kiosk.ini: no app-ids=skyloft"
grep -qx 'Exec=skyloft-kiosk' "$work/root/usr/share/wayland-sessions/skyloft-kiosk.desktop" ||
    fail "kiosk session entry does not start skyloft-kiosk"

grep -q '^./usr/libexec' <<<"$files" && fail "files under /usr/libexec: the client needs no helper"

# The packaged client starts, shows its window and stays up until it is ended.
export XDG_CONFIG_HOME="$work/config"
program="$work/root/usr/bin/skyloft"
set +e
timeout 5 "$program" </dev/null >/dev/null 2>&1 &
client=$!
shown=0
for _ in $(seq 40); do
    for exe in /proc/[0-9]*/exe; do
        [ "$(readlink "$exe" 2>/dev/null)" = "$program" ] || continue
        pid="${exe#/proc/}"
        pid="${pid%/exe}"
        [ -n "$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null)" ] && shown=1 && break
    done
    [ $shown = 1 ] && break
    sleep 0.1
done
wait "$client"
rc=$?
set -e
[ $rc -eq 124 ] || fail "the packaged client ended by itself with $rc"
[ $shown = 1 ] || fail "the packaged client showed no window"
echo "package ok: $(basename "$deb")"
echo "Depends: $depends"
