#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Kelvo
# SPDX-License-Identifier: Apache-2.0
# Formats every C++ file of the checkout with the committed .clang-format; with --check it
# changes nothing and fails on the first file that differs, naming each line
# (clang-format --dry-run -Werror). The build's `format` target runs the first form.
# Usage: scripts/format.sh [--check]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
mode=(-i)
if [[ "${1:-}" == --check ]]; then
    mode=(--dry-run -Werror)
fi
command -v clang-format >/dev/null ||
    { echo "clang-format is missing: scripts/test-packages.txt installs it" >&2; exit 1; }
git -C "$root" rev-parse --git-dir >/dev/null 2>&1 ||
    { echo "format.sh: $root is no git checkout, so its files cannot be listed" >&2; exit 1; }

# Tracked files and new ones not yet added (but not what .gitignore leaves out).
mapfile -d '' files < <(git -C "$root" ls-files -z --cached --others --exclude-standard \
    -- '*.cpp' '*.h')
cd "$root"
existing=()
for file in "${files[@]}"; do
    [[ -f "$file" ]] && existing+=("$file")
done
printf '%s\0' "${existing[@]}" | xargs -0 -n 16 -P "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" clang-format "${mode[@]}"
