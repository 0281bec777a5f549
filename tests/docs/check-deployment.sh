#!/usr/bin/env bash
# Runs every example of docs/deployment.md, so that the guide stays true.
#   check-deployment.sh BUILD_DIR
# Each example is the fenced block after a line "<!-- example: NAME -->"; a block without one, or
# a name this script does not know, fails the check.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(cd "${1:?build directory}" && pwd)"
guide="$root/docs/deployment.md"
work="$(mktemp -d)"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill -- "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
mkdir -p "$work/examples"

awk -v dir="$work/examples" '
    /^<!-- example: [a-z-]+ -->$/ { name = $3; next }
    /^```/ {
        if (inside) { inside = 0; close(file); next }
        if (name == "") { print "untagged example at line " NR > "/dev/stderr"; bad = 1 }
        inside = 1; file = dir "/" name; printf "" > file; name = ""; next
    }
    inside { print >> file }
    END { exit bad }
' "$guide" || fail "every example in the guide needs a tag"

expected="install version system-config ca-check session-script session-file lightdm host-channel
    kiosk-install kiosk-lightdm kiosk-config kiosk-try"
found="$(ls "$work/examples" | sort | tr '\n' ' ')"
[ "$found" = "$(echo $expected | tr ' ' '\n' | sort | tr '\n' ' ')" ] ||
    fail "examples in the guide: $found; checked here: $expected"

free_port() { shuf -i 20000-60000 -n 1; }

# install: the package file is the one scripts/package builds.
version="$(sed -n 's/^project(Skyloft VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt").0"
grep -q "^./scripts/package$" "$work/examples/install" || fail "install: scripts/package"
# The example is Debian 12's; the text names the other release's file too.
arch="$(dpkg --print-architecture)"
grep -qF "skyloft_${version}~deb12_$arch.deb" "$work/examples/install" ||
    fail "install: the package is skyloft_${version}~deb12_$arch.deb"
grep -qF "skyloft_${version}~deb13_$arch.deb" "$guide" ||
    fail "install: the guide does not name skyloft_${version}~deb13_$arch.deb"
echo "ok install"

# version: without any display, and printing what the guide says.
out="$(sed "s|^skyloft |$build/app/skyloft |" "$work/examples/version" |
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM sh)"
grep -qF "prints \`$out\` and exits with 0" "$guide" || fail "version: printed '$out'"
echo "ok version"

# system-config: a user's own value for a locked key is ignored; the system value counts.
mkdir -p "$work/xdg/passwordprobe" "$work/home/.config/passwordprobe"
cp "$work/examples/system-config" "$work/xdg/passwordprobe/ClientConfig.ini"
printf '[General]\nserviceIP=typed-by-user.example\n' > "$work/home/.config/passwordprobe/ClientConfig.ini"
probe="$(env -u XDG_CONFIG_HOME HOME="$work/home" XDG_CONFIG_DIRS="$work/xdg:/etc/xdg" \
    DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus "$build/tests/passwordprobe" read)"
echo "$probe" | grep -qx "systemfile=$work/xdg/passwordprobe/ClientConfig.ini" || fail "system-config: $probe"
echo "$probe" | grep -qx "serviceIP=portal.example.com" || fail "system-config: locked serviceIP: $probe"
echo "ok system-config"

# ca-check: against a portal stand-in with a certificate from a CA made here, and from another.
cd "$work"
make_ca() {
    openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout "$1.key" \
        -out "$1.pem" -days 30 -subj "/CN=$1" 2>/dev/null
}
make_ca company-ca
make_ca other-ca
openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout portal.key \
    -out portal.csr -subj /CN=localhost 2>/dev/null
printf 'subjectAltName=DNS:localhost\n' > portal.ext
ca_check() { # CA file of the portal's certificate, CA file the check uses
    openssl x509 -req -in portal.csr -CA "$1.pem" -CAkey "$1.key" -CAcreateserial -out portal.pem \
        -days 30 -extfile portal.ext 2>/dev/null
    # A random port may be taken by another program: then the server ends at once, and another
    # port is tried, so that the check never talks to a stranger.
    local port server
    for _ in 1 2 3 4 5; do
        port="$(free_port)"
        openssl s_server -accept "127.0.0.1:$port" -cert portal.pem -key portal.key -www -quiet \
            >/dev/null 2>&1 &
        server=$!
        pids+=("$server")
        for _ in $(seq 100); do
            kill -0 "$server" 2>/dev/null || break
            (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
            sleep 0.1
        done
        kill -0 "$server" 2>/dev/null && break
    done
    sed -e "s|portal.example.com:443|localhost:$port|" -e "s|portal.example.com|localhost|g" \
        -e "s|/etc/skyloft/company-ca.pem|$work/$2.pem|" "$work/examples/ca-check" | sh || true
    kill "$server" 2>/dev/null || true
}
verdict="$(ca_check company-ca company-ca)"
[ "$verdict" = "Verify return code: 0 (ok)" ] || fail "ca-check: right CA: '$verdict'"
verdict="$(ca_check other-ca company-ca)"
case "$verdict" in
"Verify return code: "[1-9]*) ;;
*) fail "ca-check: other CA: '$verdict'" ;;
esac
cd "$root"
echo "ok ca-check"

# session-script: the client is started again after it ends.
cp "$work/examples/session-script" "$work/skyloft-session"
chmod 755 "$work/skyloft-session"
printf '#!/bin/sh\necho run >> "%s/runs"\nexit 3\n' "$work" > "$work/fake-skyloft"
chmod 755 "$work/fake-skyloft"
SKYLOFT="$work/fake-skyloft" SKYLOFT_RESTART_DELAY=0.1 DISPLAY= "$work/skyloft-session" &
session=$!
pids+=("$session")
for _ in $(seq 100); do [ -f "$work/runs" ] && [ "$(wc -l < "$work/runs")" -ge 3 ] && break; sleep 0.1; done
kill "$session"
[ "$(wc -l < "$work/runs")" -ge 3 ] || fail "session-script: the client was not started again"
grep -qF "\`/usr/local/bin/skyloft-session\` (mode 755)" "$guide" || fail "session-script: where it is saved"
echo "ok session-script"

# session-file: a valid entry that starts the session script; the display manager names it.
cp "$work/examples/session-file" "$work/skyloft.desktop"
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$work/skyloft.desktop" || fail "session-file: not a valid entry"
fi
grep -qx "Exec=/usr/local/bin/skyloft-session" "$work/skyloft.desktop" || fail "session-file: Exec"
grep -q "/usr/share/xsessions/skyloft.desktop" "$guide" || fail "session-file: path"
grep -qx "autologin-session=skyloft" "$work/examples/lightdm" || fail "lightdm: session name"
grep -qx "\[Seat:\*\]" "$work/examples/lightdm" || fail "lightdm: section"
echo "ok session-file"
echo "ok lightdm"

# kiosk-install: what the scripts install for the Wayland test, from backports on Debian 12.
for p in weston freerdp3-wayland qtwayland5; do
    grep -qw "$p" "$work/examples/kiosk-install" || fail "kiosk-install: $p"
    grep -qw "$p" "$root/scripts/common.sh" || fail "kiosk-install: $p is not what the scripts install"
done
grep -q -- "-t bookworm-backports weston" "$work/examples/kiosk-install" || fail "kiosk-install: backports"
echo "ok kiosk-install"

# kiosk-lightdm: the session the package installs.
session="$(basename "$(ls "$root"/resources/kiosk/*.desktop)" .desktop)"
grep -qx "autologin-session=$session" "$work/examples/kiosk-lightdm" || fail "kiosk-lightdm: session name"
grep -qx "\[Seat:\*\]" "$work/examples/kiosk-lightdm" || fail "kiosk-lightdm: section"
grep -qF "/usr/share/wayland-sessions/$session.desktop" "$guide" || fail "kiosk-lightdm: path"
echo "ok kiosk-lightdm"

# kiosk-config: the package's own settings, the connector's name aside.
settings() { grep -v -e '^#' -e '^$' -e '^name=' "$1"; }
[ "$(settings "$work/examples/kiosk-config")" = "$(settings "$root/resources/kiosk/weston-kiosk.ini")" ] ||
    fail "kiosk-config: not the package's weston-kiosk.ini"
echo "ok kiosk-config"

# kiosk-try: as written, with the packaged session, on a headless weston; the picture is of a
# window, not of an empty output.
if ! command -v weston >/dev/null || ! command -v weston-screenshooter >/dev/null; then
    echo "skip kiosk-try: weston is not installed"
else
    (cd "$build" && cpack -G DEB -D CPACK_PACKAGING_INSTALL_PREFIX=/usr -B "$work/deb" >/dev/null)
    dpkg-deb -x "$(ls "$work"/deb/skyloft_*.deb)" "$work/kiosk-root"
    mkdir -p "$work/kiosk" "$work/kiosk-runtime" "$work/kiosk-home"
    chmod 700 "$work/kiosk-runtime"
    cd "$work/kiosk"
    sed "s|^skyloft-kiosk |$work/kiosk-root/usr/bin/skyloft-kiosk |" "$work/examples/kiosk-try" > try.sh
    # A session of its own, so that the compositor, Skyloft and Chromium go together at the end.
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_CACHE_HOME -u XDG_DATA_HOME \
        HOME="$work/kiosk-home" XDG_RUNTIME_DIR="$work/kiosk-runtime" \
        XDG_CONFIG_HOME="$work/kiosk-home/.config" setsid sh try.sh > try.out 2>&1 &
    kiosk=$!
    pids+=("-$kiosk")
    for _ in $(seq 600); do kill -0 "$kiosk" 2>/dev/null || break; sleep 0.1; done
    ! kill -0 "$kiosk" 2>/dev/null || { cat try.out; fail "kiosk-try: the example did not end"; }
    shot="$(ls wayland-screenshot-*.png 2>/dev/null | head -n 1)"
    [ -n "$shot" ] || { cat try.out; fail "kiosk-try: no picture"; }
    # Skyloft may not have drawn yet when its socket appears: later pictures, a bounded while.
    blank() { [ "$(convert "$1" -format '%[fx:standard_deviation>0.01]' info: 2>/dev/null)" != 1 ]; }
    for _ in $(seq 50); do
        blank "$shot" || break
        rm -f wayland-screenshot-*.png
        sleep 0.2
        XDG_RUNTIME_DIR="$work/kiosk-runtime" WAYLAND_DISPLAY=kiosk-try weston-screenshooter \
            >/dev/null 2>&1 || true
        shot="$(ls wayland-screenshot-*.png 2>/dev/null | head -n 1)"
    done
    ! blank "$shot" || fail "kiosk-try: the output stayed empty"
    kill -- "-$kiosk" 2>/dev/null || true
    cd "$root"
    echo "ok kiosk-try"
fi

# host-channel: a running client, driven by the example, opens the portal and logs it in the
# settings directory's file of the day.
if [ -z "${DISPLAY:-}" ]; then
    echo "skip host-channel: no display"
    exit 0
fi
"$build/tests/skyloft-demo-portal" --rdp-port 1 > "$work/portal.out" 2>&1 &
pids+=($!)
for _ in $(seq 50); do grep -q '^PORT=' "$work/portal.out" && break; sleep 0.1; done
portal_port="$(sed -n 's/^PORT=//p' "$work/portal.out")"
[ -n "$portal_port" ] || fail "host-channel: the demo portal did not start"
mkdir -p "$work/config/skyloft" "$work/runtime" "$work/client-home"
chmod 700 "$work/runtime"
printf '[General]\nignorecerterrors=1\n' > "$work/config/skyloft/ClientConfig.ini"
export HOME="$work/client-home" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime"
unset XDG_CACHE_HOME XDG_DATA_HOME
"$build/app/skyloft" > "$work/client.out" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -S "$work/runtime/skyloft-host" ] && break; sleep 0.1; done
[ -S "$work/runtime/skyloft-host" ] || fail "host-channel: no socket"
PORTAL_PASSWORD=secret sh -c "$(sed -e "s|^skyloft-host |$build/app/skyloft-host |" \
    -e "s|portal.example.com|127.0.0.1:$portal_port|" "$work/examples/host-channel")" ||
    fail "host-channel: skyloft-host failed"
log="$work/config/skyloft/$(date +%Y-%m-%d).txt"
for _ in $(seq 100); do grep -q "127.0.0.1:$portal_port" "$log" 2>/dev/null && break; sleep 0.1; done
grep -q "127.0.0.1:$portal_port" "$log" 2>/dev/null || fail "host-channel: the portal was not opened"
! grep -q secret "$log" || fail "host-channel: the password reached the log"
echo "ok host-channel"
