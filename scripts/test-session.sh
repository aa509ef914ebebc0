#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Kelvo
# SPDX-License-Identifier: Apache-2.0
# Runs a command in a private desktop session: Xvfb with a window manager, a session bus and an
# unlocked keyring, with private HOME and XDG folders (scripts/desktop_session.py).
# Usage: scripts/test-session.sh CMD...
set -euo pipefail
if [[ -n "${KELVO_IN_SESSION:-}" ]]; then
    exec "$@"
fi
exec /usr/bin/python3 "$(dirname "$0")/desktop_session.py" -- "$@"
