#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Kelvo
# SPDX-License-Identifier: Apache-2.0
# Runs the local demo service in the foreground with the demo account of
# scripts/demo-account.conf; the arguments go to the service (--port, --db, ...).
# KELVO_DEMO_SERVICE names the service program, default build/demo-service/kelvo-demo-service.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
conf="$root/scripts/demo-account.conf"
service=${KELVO_DEMO_SERVICE:-$root/build/demo-service/kelvo-demo-service}

user=$(sed -n 's/^user=//p' "$conf")
password=$(sed -n 's/^password=//p' "$conf")
# The service reads the password from its environment once and wipes it there.
KELVO_DEMO_PASSWORD="$password" exec "$service" --demo-user "$user" "$@"
