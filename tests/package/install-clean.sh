#!/usr/bin/env bash
# Installs a package built here as a person would on a fresh system: a Debian root with nothing
# but apt (mmdebstrap --variant=apt), `apt-get install ./skyloft_….deb` in it, then the installed
# client asked for its version, without a display. Needs root.
#   tests/package/install-clean.sh SUITE DEB      (SUITE: bookworm or trixie)
# The clean root is kept in build-debian13/ as a tarball of its own (rebuilt after a week, or with
# SKYLOFT_CLEAN_FRESH=1) and each run unpacks a fresh copy; the package lists and the packages
# apt fetches are kept in folders beside it, so that later runs fetch only what changed.
set -euo pipefail
source "$(dirname "$0")/../../scripts/common.sh"
[ $# -eq 2 ] || { echo "usage: $0 SUITE DEB" >&2; exit 2; }
suite="$1"
deb="$(cd "$(dirname "$2")" && pwd)/$(basename "$2")"
[ -f "$deb" ] || { echo "no package $deb" >&2; exit 2; }
[ "$(id -u)" -eq 0 ] || { echo "$0 needs root (chroot and mounts)" >&2; exit 1; }
ensure_packages mmdebstrap util-linux
cache="$SKYLOFT_ROOT/build-debian13"
archives="$cache/apt-archives-$suite"
lists="$cache/apt-lists-$suite"
mkdir -p "$archives/partial" "$lists/partial"
fail() { echo "FAIL: $*"; exit 1; }

# The Debian archive this system installs from, so that no host name is written here: the URI of
# the first Debian entry in the system's apt sources. Without one, mmdebstrap's own default.
mirror() {
    local f uri=""
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] || continue
        uri="$(awk '/^URIs:/ { for (i = 2; i <= NF; i++) if ($i ~ /\/debian\/?$/) { print $i; exit } }' "$f")"
        [ -z "$uri" ] || break
    done
    if [ -z "$uri" ] && [ -f /etc/apt/sources.list ]; then
        uri="$(awk '$1 == "deb" { for (i = 2; i <= NF; i++) if ($i ~ /^[a-z]+:\/\/.*\/debian\/?$/) { print $i; exit } }' \
            /etc/apt/sources.list)"
    fi
    echo "$uri"
}

SECONDS=0
tarball="$cache/clean-$suite.tar"
find "$cache" -maxdepth 1 -name "clean-$suite.tar" -mtime +7 -delete
[ "${SKYLOFT_CLEAN_FRESH:-0}" != 1 ] || rm -f "$tarball"
if [ ! -f "$tarball" ]; then
    uri="$(mirror)"
    echo "clean $suite root: building with mmdebstrap${uri:+ from $uri}"
    # ca-certificates only so that an https mirror works; nothing the package needs.
    mmdebstrap --variant=apt --format=tar --include=ca-certificates "$suite" "$tarball.part" \
        ${uri:+"$uri"} </dev/null
    mv "$tarball.part" "$tarball"
fi
root_seconds=$SECONDS

root="$(mktemp -d "$cache/clean.XXXXXX")"
trap 'rm -rf --one-file-system "$root"' EXIT
tar -C "$root" -xf "$tarball"
cp /etc/resolv.conf "$root/etc/resolv.conf"
mkdir -p "$root/srv/package"
cp "$deb" "$root/srv/package/"
chmod -R a+rX "$root/srv/package"
name="$(basename "$deb")"

# What runs in the root: the install, then what it brought and the client's answer.
cat >"$root/srv/package/run" <<'EOF_RUN'
set -e
apt-get update -qq
# The root is thrown away afterwards: no need to sync each file.
apt-get install -y -q -o Dpkg::Options::=--force-unsafe-io "./srv/package/$1"
# The kept packages: only those the archive still has.
apt-get autoclean -qq
installed() { dpkg-query -W -f='${Package} ${Version} ${db:Status-Status}\n' "$@" 2>/dev/null |
    awk '$3 == "installed" { print $1, $2 }'; }
echo "installed: $(installed skyloft)"
echo "freerdp: $(installed 'freerdp*-x11')"
echo "font: $(installed fonts-wqy-microhei fonts-noto-cjk fonts-wqy-zenhei)"
echo "version: $(skyloft --version)"
EOF_RUN
set +e
out="$(unshare --mount --pid --fork --propagation private -- sh -c '
    root="$1" archives="$2" lists="$3" name="$4"
    mount -t proc proc "$root/proc"
    mount --rbind /dev "$root/dev"
    mount -t sysfs sysfs "$root/sys"
    mount -t tmpfs -o mode=1777 tmpfs "$root/tmp"
    mount --bind "$archives" "$root/var/cache/apt/archives"
    mount --bind "$lists" "$root/var/lib/apt/lists"
    exec chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
        DEBIAN_FRONTEND=noninteractive sh -c "cd / && exec sh /srv/package/run \"\$1\"" sh "$name"
' sh "$root" "$archives" "$lists" "$name" 2>&1)"
status=$?
set -e
run_seconds=$((SECONDS - root_seconds))
if [ $status -eq 0 ]; then
    echo "$out" | grep -E '^(installed|freerdp|font|version): '
else
    echo "$out" | tail -n 20
fi
echo "clean $suite root: root ${root_seconds}s, install and run ${run_seconds}s, rc $status"
[ $status -eq 0 ] || fail "the package did not install and start on a clean $suite root"

version="$(dpkg-deb -f "$deb" Version)"
grep -qx "installed: skyloft $version" <<<"$out" || fail "installed version is not $version"
grep -qE '^freerdp: freerdp[23]-x11 ' <<<"$out" || fail "no FreeRDP X11 client came with the package"
grep -qE '^font: fonts-' <<<"$out" || fail "no CJK font came with the package"
grep -qx "version: skyloft ${version%%~*}" <<<"$out" || fail "skyloft --version"
echo "clean install ok: $name on $suite"
