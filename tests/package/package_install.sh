#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Kelvo
# SPDX-License-Identifier: Apache-2.0
# Usage: package_install.sh BUILD_DIR SOURCE_DIR
# Builds the Debian package from a copy of the checkout with debhelper, as
# `dpkg-buildpackage -us -uc -b` does for anyone, and checks it; the packages are left in
# BUILD_DIR/package/.
set -euo pipefail
build=$1
source_dir=$2
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d /tmp/kelvo-package.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
for tool in dpkg-buildpackage dh lintian desktop-file-validate hardening-check; do
    command -v "$tool" >/dev/null ||
        { echo "$tool is missing: scripts/setup.sh --tests installs it" >&2; exit 1; }
done

# The checkout's own files, without build folders or what git ignores: dpkg-buildpackage writes
# into the tree (debian/, obj-*/) and beside it.
mkdir "$scratch/src"
(cd "$source_dir" && git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' file; do [[ -e "$file" ]] && printf '%s\0' "$file"; done |
    xargs -0 cp -d --parents -t "$scratch/src")
[[ -x "$scratch/src/debian/rules" ]] || { echo "no debian/rules in the copy of $source_dir" >&2; exit 1; }
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(( $(nproc) > 1 ? $(nproc) / 2 : 1 ))}
(cd "$scratch/src" && DEB_BUILD_OPTIONS="parallel=$jobs" dpkg-buildpackage -us -uc -b) \
    >"$scratch/build.log" 2>&1 || { tail -n 60 "$scratch/build.log"; echo "dpkg-buildpackage failed" >&2; exit 1; }
shopt -s nullglob
debs=("$scratch"/kelvo_*.deb)
dbgsyms=("$scratch"/kelvo-dbgsym_*.deb)
changes=("$scratch"/kelvo_*.changes)
shopt -u nullglob
((${#debs[@]} == 1)) || { echo "dpkg-buildpackage made no kelvo package" >&2; exit 1; }
((${#dbgsyms[@]} == 1)) || { echo "dpkg-buildpackage made no kelvo-dbgsym package" >&2; exit 1; }
deb=${debs[0]}
dbgsym=${dbgsyms[0]}
echo "packages: $(basename "$deb") $(basename "$dbgsym")"
mkdir -p "$build/package"
cp "$deb" "$dbgsym" "${changes[@]}" "$build/package/"

# lintian at its default level over both packages: it fails on any error and on any warning
# the package does not override (each override in the package says why).
lintian --fail-on error,warning --display-info "${changes[0]}" ||
    { echo "lintian rejects the packages" >&2; exit 1; }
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

# Every shipped ELF file is hardened, and its debug symbols are in the -dbgsym package. Without
# --nocfprotection every Debian 12 program fails (debian/rules says why).
elf_files=("$root/usr/bin/kelvo" "$root"/usr/lib/*/kelvo/*.so)
hardening-check --nocfprotection "${elf_files[@]}" ||
    { echo "hardening-check fails on the packaged program or libraries" >&2; exit 1; }
echo "hardening-check: ${#elf_files[@]} files hardened"
dpkg-deb -c "$dbgsym" | awk '{print $NF}' >"$scratch/debug-files"
for file in "${elf_files[@]}"; do
    id=$(readelf -n "$file" | sed -n 's/.*Build ID: *//p')
    [[ -n "$id" ]] || { echo "$file has no build ID" >&2; exit 1; }
    grep -qx "./usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug" "$scratch/debug-files" ||
        { echo "kelvo-dbgsym holds no debug symbols for $file" >&2; exit 1; }
    readelf -S "$file" | grep -q '\.debug_info' && { echo "$file is not stripped" >&2; exit 1; }
done
echo "kelvo-dbgsym: debug symbols of every shipped ELF file"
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
# The program, its package and its manual page name one version.
upstream=$(dpkg-deb -f "$deb" Version | sed 's/-[^-]*$//')
[[ "$version" == "kelvo $upstream" ]] ||
    { echo "the package is $upstream, the program says \"$version\": add a changelog entry" >&2; exit 1; }
zcat "$root/usr/share/man/man1/kelvo.1.gz" | head -n 1 | grep -qF "\"kelvo $upstream\"" ||
    { echo "the manual page's .TH line does not name kelvo $upstream" >&2; exit 1; }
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
