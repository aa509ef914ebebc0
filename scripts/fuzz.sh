#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Kelvo
# SPDX-License-Identifier: Apache-2.0
# Builds the libFuzzer targets with clang and runs each of them for longer than the test command
# does, all at once. A failing input is left in BUILD_DIR/tests/fuzz/artifacts/<target>/; once
# its fault is fixed, keep it under tests/fuzz/regressions/<target>/ so every test run tries it.
# Usage: scripts/fuzz.sh [SECONDS] [BUILD_DIR]      (defaults: 600, build-fuzz)
# KELVO_BUILD_JOBS (or CMAKE_BUILD_PARALLEL_LEVEL) limits the build's parallel jobs (default: one per core).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-600}
build=$(realpath -m "${2:-$root/build-fuzz}")
targets=(fuzz_account_reply fuzz_address fuzz_ini_file fuzz_http_reply)

(cd "$root" && cmake --preset fuzz -B "$build" >/dev/null)
cmake --build "$build" -j"${KELVO_BUILD_JOBS:-${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}}" \
    --target "${targets[@]/%/_runner}"

declare -A seeds=([fuzz_ini_file]="$root/tests/data/settings")
pids=()
for t in "${targets[@]}"; do
    dirs=("$build/tests/fuzz/corpus/$t")
    for d in "$root/tests/fuzz/corpus/$t" ${seeds[$t]:-}; do [[ -d "$d" ]] && dirs+=("$d"); done
    mkdir -p "${dirs[0]}" "$build/tests/fuzz/artifacts/$t"
    # Kept reproducers first: a fault that comes back is reported before any fuzzing.
    shopt -s nullglob
    kept=("$root/tests/fuzz/regressions/$t"/*)
    shopt -u nullglob
    if ((${#kept[@]})); then "$build/tests/fuzz/${t}_runner" "${kept[@]}"; fi
    "$build/tests/fuzz/${t}_runner" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$build/tests/fuzz/artifacts/$t/" "${dirs[@]}" \
        >"$build/tests/fuzz/$t.log" 2>&1 &
    pids+=($!)
    echo "$t: running for ${seconds}s, log in $build/tests/fuzz/$t.log"
done

failed=0
for i in "${!pids[@]}"; do
    if ! wait "${pids[$i]}"; then
        echo "${targets[$i]}: FAILED, see $build/tests/fuzz/${targets[$i]}.log and" \
            "$build/tests/fuzz/artifacts/${targets[$i]}/" >&2
        failed=1
    else
        echo "${targets[$i]}: clean"
    fi
done
exit "$failed"
