#!/usr/bin/env bash
# Usage: package_install.sh BUILD_DIR
set -euo pipefail
build=$1
scratch=$(mktemp -d /tmp/kelvo-package.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
(cd "$scratch" && cpack --config "$build/CPackConfig.cmake" -B "$scratch/out" >cpack.log 2>&1) ||
    { cat "$scratch/cpack.log"; exit 1; }
deb=$(ls "$scratch"/out/kelvo_*.deb)
echo "package: $(basename "$deb")"

depends=$(dpkg-deb -f "$deb" Depends)
echo "depends: $depends"
for need in libqt6webenginecore6-bin libqt6webenginewidgets6 libsodium23 libqt6dbus6; do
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
    /usr/share/icons/hicolor/32x32/apps/kelvo.png /usr/share/icons/hicolor/256x256/apps/kelvo.png; do
    grep -qx "$path" "$scratch/files" || { echo "not installed: $path" >&2; exit 1; }
done
# The main frame's module under the library folder; the program itself needs no Qt WebEngine.
module=$(grep -x '/usr/lib/\(.*/\)\?kelvo/kelvo-mainframe.so' "$scratch/files") ||
    { echo "not installed: the main frame module" >&2; exit 1; }
echo "main frame module: $module"
if readelf -d "$root/usr/bin/kelvo" | grep -i 'NEEDED.*webengine'; then
    echo "the installed program links Qt WebEngine" >&2
    exit 1
fi
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$root/usr/share/applications/kelvo.desktop"
fi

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
