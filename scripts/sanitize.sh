#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Kelvo
# SPDX-License-Identifier: Apache-2.0
# Builds the client and every test with AddressSanitizer and UndefinedBehaviorSanitizer and runs
# the whole suite in a private test session.
# Usage: scripts/sanitize.sh [BUILD_DIR] [extra ctest arguments…]   (BUILD_DIR: build-asan)
# KELVO_BUILD_JOBS (or CMAKE_BUILD_PARALLEL_LEVEL) limits the build's parallel jobs (default: one per core); on a shared machine
# pass ctest a -j of its own as well.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-asan"
if [[ $# -gt 0 && "$1" != -* ]]; then
    build=$(realpath -m "$1")
    shift
fi

(cd "$root" && cmake --preset asan -B "$build" >/dev/null)
cmake --build "$build" -j"${KELVO_BUILD_JOBS:-${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}}"

# Two checks stay off, both for the prebuilt Qt WebEngine (Chromium) that we cannot rebuild:
# leak checking, since it and fontconfig keep allocations for the life of the process by
# design; and the sized-delete check, which Chromium's own objects fail when a page is deleted
# (~WebContentsAdapter frees an 88-byte object through a 24-byte base). Every other check is on.
export ASAN_OPTIONS="detect_leaks=0:new_delete_type_mismatch=0:abort_on_error=1:halt_on_error=1:detect_stack_use_after_return=1:strict_init_order=1:check_initialization_order=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
jobs=${CTEST_PARALLEL_LEVEL:-$(( $(nproc) > 8 ? 8 : $(nproc) ))}
exec "$root/scripts/test-session.sh" ctest --test-dir "$build" --output-on-failure -j"$jobs" \
    --timeout 600 "$@"
