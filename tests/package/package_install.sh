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
for need in libqt6webenginecore6-bin libqt6webenginewidgets6 libsodium23 libqt6keychain1; do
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
echo "package ok"
