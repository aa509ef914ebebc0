#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Kelvo
# SPDX-License-Identifier: Apache-2.0
# Usage: package_install.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source_dir=$2
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d /tmp/kelvo-package.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
(cd "$scratch" && cpack --config "$build/CPackConfig.cmake" -B "$scratch/out" >cpack.log 2>&1) ||
    { cat "$scratch/cpack.log"; exit 1; }
deb=$(ls "$scratch"/out/kelvo_*.deb)
echo "package: $(basename "$deb")"

# Both linters, always. lintian fails on any error and on any warning the package does not
# override (each override in the package says why); desktop-file-validate on any error.
for tool in lintian desktop-file-validate; do
    command -v "$tool" >/dev/null ||
        { echo "$tool is missing: scripts/test-packages.txt installs it" >&2; exit 1; }
done
lintian --fail-on error,warning --display-info "$deb" ||
    { echo "lintian rejects the package" >&2; exit 1; }
echo "lintian: no error, no warning"

depends=$(dpkg-deb -f "$deb" Depends)
echo "depends: $depends"
for need in libqt6webenginecore6-bin libqt6webenginewidgets6 libsodium23 libsecret-1-0 libcurl4; do
    [[ "$depends" == *"$need"* ]] || { echo "missing dependency $need" >&2; exit 1; }
done

# A scratch root with its own package database.
root="$scratch/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
dpkg --root="$root" --force-depends --force-script-chrootless --log=/dev/null -i "$deb" >"$scratch/dpkg.log" 2>&1 ||
    { cat "$scratch/dpkg.log"; exit 1; }
dpkg --root="$root" -L kelvo >"$scratch/files"
for path in /usr/bin/kelvo /usr/share/applications/kelvo.desktop \
    /usr/share/metainfo/cn.kelvo.Client.metainfo.xml \
    /usr/share/icons/hicolor/32x32/apps/kelvo.png /usr/share/icons/hicolor/256x256/apps/kelvo.png \
    /usr/share/man/man1/kelvo.1.gz /usr/share/doc/kelvo/copyright \
    /usr/share/doc/kelvo/changelog.Debian.gz; do
    grep -qx "$path" "$scratch/files" || { echo "not installed: $path" >&2; exit 1; }
done
# The main frame's module under the library folder; the program itself needs no Qt WebEngine.
module=$(grep -x '/usr/lib/\(.*/\)\?kelvo/kelvo-mainframe.so' "$scratch/files") ||
    { echo "not installed: the main frame module" >&2; exit 1; }
echo "main frame module: $module"
# The keyring library beside the other two, which loads it when a keyring is first asked for.
grep -qx '/usr/lib/\(.*/\)\?kelvo/libkelvo-keyring.so' "$scratch/files" ||
    { echo "not installed: the keyring library" >&2; exit 1; }
if readelf -d "$root/usr/bin/kelvo" | grep -i 'NEEDED.*webengine'; then
    echo "the installed program links Qt WebEngine" >&2
    exit 1
fi
desktop-file-validate "$root/usr/share/applications/kelvo.desktop" ||
    { echo "desktop-file-validate rejects kelvo.desktop" >&2; exit 1; }
echo "desktop-file-validate: kelvo.desktop is valid"
if command -v appstreamcli >/dev/null; then
    appstreamcli validate --no-net --strict --explain \
        "$root/usr/share/metainfo/cn.kelvo.Client.metainfo.xml"
fi
# The changelog's latest entry is this package's version.
top=$(zcat "$root/usr/share/doc/kelvo/changelog.Debian.gz" | head -n 1)
[[ "$top" == "kelvo ($(dpkg-deb -f "$deb" Version)) "* ]] ||
    { echo "the changelog ends at \"$top\", the package is $(dpkg-deb -f "$deb" Version)" >&2; exit 1; }
# The copyright file: machine-readable, current, artwork apart, and as LICENSE says.
/usr/bin/python3 "$here/check_copyright.py" "$source_dir" "$root/usr/share/doc/kelvo/copyright"

version=$("$root/usr/bin/kelvo" --version)
echo "installed program says: $version"
[[ "$version" == "kelvo "* ]]
# Installed under /usr/bin, which a user cannot write: the remembered file moves to the user's
# configuration folder. As root, ask as an unprivileged user.
run_as=()
if [[ $(id -u) -eq 0 ]]; then
    chmod 755 "$scratch"
    run_as=(runuser -u nobody --)
fi
help=$(env -u XDG_CONFIG_HOME "${run_as[@]}" "$root/usr/bin/kelvo" --help)
remembered=$(sed -n 's/^ *remembered sign-in *//p' <<<"$help")
echo "remembered file of the installed program: $remembered"
[[ "$remembered" == */.config/kelvo/myini.ini && "$remembered" != "$root"* ]] ||
    { echo "$help" >&2; exit 1; }
# The manual page tells of every option --help lists and of both settings files.
manual=$(zcat "$root/usr/share/man/man1/kelvo.1.gz" | sed 's/\\-/-/g')
for item in $(grep -o -- '--[a-z][a-z-]*' <<<"$help" | sort -u) kelvo.conf myini.ini; do
    grep -qF -- "$item" <<<"$manual" || { echo "the manual page does not mention $item" >&2; exit 1; }
done

# The installed program starts and, once its sign-in window has painted, finds and loads its
# module (beside no build tree: only the library folder has it).
home="$scratch/home"
mkdir -p "$home/runtime" && chmod 700 "$home/runtime"
env HOME="$home" XDG_RUNTIME_DIR="$home/runtime" XDG_CONFIG_HOME="$home/config" \
    XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" DBUS_SESSION_BUS_ADDRESS=disabled: \
    QT_QPA_PLATFORM=offscreen setsid "$root/usr/bin/kelvo" >"$scratch/run.log" 2>&1 &
client=$!
loaded=no
for _ in $(seq 150); do
    kill -0 "$client" 2>/dev/null || break
    if grep -q "$root$module" "/proc/$client/maps" 2>/dev/null; then loaded=yes; break; fi
    sleep 0.1
done
running=$(kill -0 "$client" 2>/dev/null && echo yes || echo no)
kill -- -"$client" 2>/dev/null || true
wait "$client" 2>/dev/null || true
[[ "$running" == yes && "$loaded" == yes ]] ||
    { echo "installed program: running=$running, module loaded=$loaded" >&2; cat "$scratch/run.log" >&2; exit 1; }
echo "installed program loaded $module"
echo "package ok"
