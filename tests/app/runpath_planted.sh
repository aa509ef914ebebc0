#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Kelvo
# SPDX-License-Identifier: Apache-2.0
# Usage: runpath_planted.sh BUILD_DIR PROGRAM CXX PLANTED_SOURCE
# No ELF file of the build tree has an empty entry in its RUNPATH (or RPATH): the loader reads
# one as the current folder. And libraries planted in the folder the build tree's program is
# started from, under the names of the libraries it and its own two libraries need, are not
# loaded when it starts as ./run-client starts it.
set -euo pipefail
build=$1 program=$2 cxx=$3 source=$4
fail() { echo "$*" >&2; exit 1; }
search_path() { readelf -d "$1" 2>/dev/null | sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]$/\2/p'; }
needed() { readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'; }

# Every ELF file under the build folder: programs, libraries, modules.
checked=0
with_path=()
bad=()
while IFS= read -r -d '' file; do
    [[ "$(head -c 4 "$file" | od -An -c | tr -d ' ')" == '177ELF' ]] || continue
    checked=$((checked + 1))
    path=$(search_path "$file")
    [[ -n "$path" ]] || continue
    with_path+=("$file")
    # Entries are separated by ":"; an empty one is a leading, trailing or doubled ":".
    if [[ "$path" == :* || "$path" == *: || "$path" == *::* ]]; then
        bad+=("$file [$path]")
    fi
done < <(find "$build" -type f \( -perm -u+x -o -name '*.so' -o -name '*.so.*' \) -print0)
echo "ELF files checked: $checked, with a search path: ${#with_path[@]}"
# The check saw what it is about: the program and the libraries beside it carry a RUNPATH.
program_dir=$(dirname "$program")
for file in "$program" "$program_dir/libkelvo-core.so" "$program_dir/libkelvo-gui.so"; do
    printf '%s\n' "${with_path[@]}" | grep -qxF "$file" || fail "no RUNPATH seen in $file"
done
if ((${#bad[@]})); then
    printf 'empty RUNPATH entry (the current folder): %s\n' "${bad[@]}" >&2
    exit 1
fi

scratch=$(mktemp -d /tmp/kelvo-planted.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
marker="$scratch/marker"
"$cxx" -shared -fPIC -o "$scratch/planted.so" "$source"
# The fixture is real: mapped, it leaves the marker.
KELVO_PLANTED_MARKER="$marker" LD_PRELOAD="$scratch/planted.so" /bin/true
[[ -s "$marker" ]] || fail "the planted library leaves no marker when it is loaded"
rm -f "$marker"

# The names the loader looks up for the program: what it and its libraries need, but the C
# and C++ runtime (a stand-in for those would end the process before any constructor ran).
names=$( (needed "$program"; needed "$program_dir/libkelvo-core.so";
    needed "$program_dir/libkelvo-gui.so") | sort -u |
    grep -vE '^(libc|libm|libstdc\+\+|libgcc_s|ld-linux.*|libasan|libubsan)\.so' )
grep -qx 'libsodium.so.23' <<<"$names" || fail "the program's libraries no longer need libsodium.so.23"
# As ./run-client starts it: the build tree's program by its path, from the user's folder. First
# libsodium alone, which the constructor would show; then every name at once, where a stand-in
# for Qt would also end the start.
round=0
for planted in libsodium.so.23 "$names"; do
    round=$((round + 1))
    folder="$scratch/start$round"
    mkdir "$folder"
    for name in $planted; do cp "$scratch/planted.so" "$folder/$name"; done
    echo "planted in the start folder: $(tr '\n' ' ' <<<"$planted")"
    rc=0
    output=$(cd "$folder" && KELVO_PLANTED_MARKER="$marker" LD_DEBUG=libs \
        LD_DEBUG_OUTPUT="$scratch/loader$round" "$program" --version 2>&1) || rc=$?
    echo "program says: $output"
    # The loader's own account: a relative file it tried is one in the current folder.
    tried=$(cat "$scratch/loader$round".* | sed -n 's/.*trying file=//p' |
        grep -vE '^/' | sed 's|.*/||' | sort -u || true)
    [[ -z "$tried" ]] || fail "the loader looked in the start folder for: $(tr '\n' ' ' <<<"$tried")"
    [[ ! -e "$marker" ]] || fail "a library planted in the start folder was loaded"
    [[ $rc -eq 0 && "$output" == "kelvo "* ]] || fail "the program did not start (exit status $rc)"
done
echo "nothing planted was loaded"
