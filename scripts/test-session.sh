#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Kelvo
# SPDX-License-Identifier: Apache-2.0
# Runs a command in a private desktop session: Xvfb with a window manager, a session bus and an
# unlocked keyring, with private HOME and XDG folders. Usage: scripts/test-session.sh CMD...
set -euo pipefail
if [[ -z "${KELVO_IN_SESSION:-}" ]]; then
    scratch=$(mktemp -d /tmp/kelvo-session.XXXXXX)
    trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$scratch"' EXIT
    mkdir -p "$scratch/home" "$scratch/runtime" && chmod 700 "$scratch/runtime"
    display=""
    for n in $(seq 70 99); do
        if [[ ! -e /tmp/.X11-unix/X$n && ! -e /tmp/.X$n-lock ]]; then display=":$n"; break; fi
    done
    [[ -n "$display" ]] || { echo "no free X display" >&2; exit 1; }
    Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >"$scratch/xvfb.log" 2>&1 &
    for _ in $(seq 100); do [[ -e /tmp/.X11-unix/X${display#:} ]] && break; sleep 0.05; done
    export DISPLAY="$display"
    openbox >/dev/null 2>&1 &
    # A window shown before the window manager has taken the screen is never reported exposed.
    for _ in $(seq 100); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
        sleep 0.05
    done
    export HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/runtime"
    export XDG_CONFIG_HOME="$scratch/home/.config" XDG_DATA_HOME="$scratch/home/.local/share"
    export KELVO_IN_SESSION=1
    # The keyring's bus lives only inside dbus-run-session; the command runs in there.
    rc=0
    dbus-run-session -- "$0" "$@" || rc=$?
    exit "$rc"
fi
printf 'kelvo-test-keyring' | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 || true
export KELVO_REQUIRE_KEYRING=1
"$@"
