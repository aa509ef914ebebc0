#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Kelvo
# SPDX-License-Identifier: Apache-2.0
# Usage: module_linkage.sh PROGRAM MODULE CORE_LIBRARY GUI_LIBRARY
# The program starts without Qt WebEngine and exports nothing; the module has WebEngine, takes
# the client's code from the two libraries rather than carrying a copy of it, and exports only
# its entry.
set -euo pipefail
program=$1 module=$2 core=$3 gui=$4 keyring=$5

needed() { readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'; }
fail() { echo "$*" >&2; exit 1; }

if needed "$program" | grep -i webengine; then fail "the program links Qt WebEngine"; fi
for lib in "$core" "$gui"; do
    needed "$program" | grep -qx "$(basename "$lib")" || fail "the program does not link $(basename "$lib")"
    needed "$module" | grep -qx "$(basename "$lib")" || fail "the module does not link $(basename "$lib")"
done
needed "$module" | grep -q libQt6WebEngineWidgets || fail "the module does not link Qt WebEngine"

# What a file offers other files: its defined dynamic symbols, code and data.
exported() { nm -D --defined-only --format=posix "$1" | awk '$2 ~ /^[TDBRVWiu]$/ {print $1}' | sort -u; }
ours() { c++filt | grep -E 'kelvo' || true; }
[[ -z "$(exported "$program" | ours)" ]] ||
    { exported "$program" | ours >&2; fail "the program exports symbols of its own"; }
module_exports=$(exported "$module" | ours)
[[ "$module_exports" == "kelvo_mainframe_entry" ]] ||
    { echo "$module_exports" >&2; fail "the module exports more than its entry"; }

# Nothing the libraries define is defined in the module a second time (strong definitions;
# inline functions and template instances may be anywhere).
# (The linker's own markers, such as _end, are in every file.)
strong() {
    nm --defined-only --format=posix "$1" 2>/dev/null | awk '$2 ~ /^[TDBR]$/ {print $1}' |
        grep -vxE '_edata|_end|__bss_start|_init|_fini' | sort -u
}
libraries=$( (exported "$core"; exported "$gui") | sort -u)
twice=$(comm -12 <(echo "$libraries") <(strong "$module"))
[[ -z "$twice" ]] || { echo "$twice" | c++filt >&2; fail "the module carries the libraries' code"; }
# libsecret and what it brings come with the keyring library, loaded when a keyring is first
# asked for, and OpenSSL's libcrypto when the trust store is: the program and its two libraries
# do not need them.
for file in "$program" "$core" "$gui"; do
    if needed "$file" | grep -E 'libsecret|libgio|libgobject|libcrypto\.'; then
        fail "$(basename "$file") links libsecret, GIO or libcrypto"
    fi
done
needed "$keyring" | grep -q libsecret || fail "the keyring library does not link libsecret"
keyring_exports=$(exported "$keyring" | ours)
[[ "$keyring_exports" == "kelvo_keyring_entry" ]] ||
    { echo "$keyring_exports" >&2; fail "the keyring library exports more than its entry"; }
echo "linkage ok"
