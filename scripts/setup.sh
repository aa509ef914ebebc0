#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Kelvo
# SPDX-License-Identifier: Apache-2.0
# Installs what is missing, configures with a preset of CMakePresets.json and builds.
# Usage: scripts/setup.sh [--tests] [--preset NAME] [--configure-only] [--target NAME]... [BUILD_DIR]
# The packages: debian/control's Build-Depends, and the run-time Depends it names for the
# program (which running the build tree needs too); with --tests also scripts/test-packages.txt.
# The preset is "default" (build/); BUILD_DIR puts its build elsewhere. With --target only those
# targets are built (and what they need); without, everything.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
tests=no
preset=default
build=
configure_only=no
targets=()
while (($#)); do
    case "$1" in
    --tests) tests=yes ;;
    --preset)
        preset=$2
        shift
        ;;
    --configure-only) configure_only=yes ;;
    --target)
        targets+=(--target "$2")
        shift
        ;;
    *) build=$(realpath -m "$1") ;;
    esac
    shift
done

# A field of debian/control: of the source paragraph, or of the binary package named. One entry
# a line, continuation lines joined, comments left out.
control_field() {
    awk -v field="$1" -v package="${2:-}" '
        BEGIN { RS = ""; FS = "\n" }
        {
            delete fields
            key = ""
            for (i = 1; i <= NF; i++) {
                if ($i ~ /^#/) continue
                if ($i ~ /^[ \t]/) { fields[key] = fields[key] " " $i; continue }
                key = $i; sub(/:.*/, "", key)
                value = $i; sub(/^[^:]*:/, "", value)
                fields[key] = value
            }
            if ((package == "" && ("Source" in fields)) ||
                (package != "" && fields["Package"] ~ "^[ \t]*" package "[ \t]*$"))
                print fields[field]
        }' "$root/debian/control" | tr ',' '\n'
}
# "a (>= 1) [amd64] <!nocheck> | b" -> "a b": the alternatives, without versions, architectures,
# profiles or substitution variables.
alternatives() {
    sed -e 's/([^)]*)//g' -e 's/\[[^]]*\]//g' -e 's/<[^>]*>//g' -e 's/\${[^}]*}//g' \
        -e 's/|/ /g' -e 's/^[[:space:]]*//' -e 's/[[:space:]]*$//' | grep -v '^$' || true
}

# build-essential comes with every Build-Depends, unnamed.
wanted=("build-essential")
mapfile -t -O 1 wanted < <({
    control_field Build-Depends
    control_field Depends kelvo
} | alternatives)
if [[ "$tests" == yes ]]; then
    mapfile -t -O "${#wanted[@]}" wanted < <(grep -v '^#' "$root/scripts/test-packages.txt" | alternatives)
fi

# What is installed, and what those packages provide (debhelper-compat is debhelper's).
declare -A installed=()
while read -r name; do installed[$name]=1; done < <(
    dpkg-query -W -f='${db:Status-Abbrev}\t${Package}\t${Provides}\n' 2>/dev/null |
        awk -F'\t' '$1 ~ /^ii/ { print $2; n = split($3, p, ","); for (i = 1; i <= n; i++) {
            sub(/\(.*/, "", p[i]); gsub(/[ \t]/, "", p[i]); if (p[i] != "") print p[i] } }')
missing=()
for entry in "${wanted[@]}"; do
    found=no
    for name in $entry; do
        [[ -n "${installed[$name]:-}" ]] && { found=yes; break; }
    done
    [[ "$found" == yes ]] || missing+=("${entry%% *}")
done
if ((${#missing[@]})); then
    if [[ $(id -u) -eq 0 ]]; then
        echo "Installing: ${missing[*]}"
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -qq
        apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
    else
        echo "These Debian packages are missing. Install them as root, then run this again:" >&2
        echo "  sudo apt-get install -y --no-install-recommends ${missing[*]}" >&2
        exit 1
    fi
fi

# The preset's folder (as CMakePresets.json names them: build/, build-<preset>/), or the one
# given; configured again when the presets changed since.
if [[ -z "$build" ]]; then
    build="$root/build"
    [[ "$preset" == default ]] || build="$root/build-$preset"
fi
if [[ ! -f "$build/CMakeCache.txt" || "$root/CMakePresets.json" -nt "$build/CMakeCache.txt" ]]; then
    [[ -f "$build/CMakeCache.txt" ]] || echo "Building in $build: the first build takes a few minutes."
    (cd "$root" && cmake --preset "$preset" -B "$build" >/dev/null)
fi
[[ "$configure_only" == yes ]] && exit 0
cmake --build "$build" -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" "${targets[@]}"
