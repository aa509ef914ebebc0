#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Kelvo
# SPDX-License-Identifier: Apache-2.0
# Runs clang-tidy with the committed .clang-tidy over every file of the checkout that BUILD_DIR
# compiles (its compile_commands.json), several at once. Fails on any finding: each is an
# error there (WarningsAsErrors). The build's `tidy` target runs this after generating what the
# files include (moc output, export headers).
# Usage: scripts/tidy.sh BUILD_DIR [FILE...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:?usage: scripts/tidy.sh BUILD_DIR [FILE...]}")
shift
[[ -f "$build/compile_commands.json" ]] ||
    { echo "tidy.sh: $build/compile_commands.json is missing: configure the build first" >&2; exit 1; }
command -v clang-tidy >/dev/null ||
    { echo "clang-tidy is missing: scripts/test-packages.txt installs it" >&2; exit 1; }

# The checkout's own files only: not the build folders' generated ones, not the system's.
listed=$(/usr/bin/python3 - "$root" "$build/compile_commands.json" "$@" <<'PY'
import json, os, subprocess, sys
root, database, wanted = sys.argv[1], sys.argv[2], set(sys.argv[3:])
tracked = set(subprocess.run(["git", "-C", root, "ls-files", "--cached", "--others",
                              "--exclude-standard"], capture_output=True, text=True,
                             check=True).stdout.split("\n"))
seen = set()
for entry in json.load(open(database)):
    path = os.path.relpath(os.path.join(entry["directory"], entry["file"]), root)
    if path in tracked and path not in seen and (not wanted or path in wanted):
        seen.add(path)
        print(path)
PY
)
[[ -n "$listed" ]] || { echo "tidy.sh: no file of the checkout in $build" >&2; exit 1; }

# Headers of the checkout, not of a build folder inside it. The compiler's warnings are the
# build's to report (-Werror there): here they stay warnings, and .clang-tidy shows none.
escaped=$(sed 's/[][\.*^$+?(){}|/]/\\&/g' <<<"$root")
filter="^$escaped/(src|tests|demo-service|tools|bench)/"
cd "$root"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
rc=0
tr '\n' '\0' <<<"$listed" |
    xargs -0 -n 2 -P "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" clang-tidy -p "$build" --quiet \
        --header-filter="$filter" --extra-arg=-Wno-error >"$log" 2>&1 || rc=$?
# clang-tidy counts the warnings of system headers it did not show; only its findings matter.
grep -v -E '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$|^Suppressed [0-9]+ warnings' "$log" || true
exit "$rc"
