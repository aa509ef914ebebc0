#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Kelvo
# SPDX-License-Identifier: Apache-2.0
# Usage: module_linkage.sh PROGRAM MODULE CORE_ARCHIVE GUI_ARCHIVE
# The program starts without Qt WebEngine; the module has it, and defines nothing that the
# program's archives define, so there is one copy of the process-wide state: the program's.
set -euo pipefail
program=$1 module=$2
shift 2

needed() { readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'; }

if needed "$program" | grep -i webengine; then
    echo "the program links Qt WebEngine" >&2
    exit 1
fi
[[ "$(needed "$module")" == *libQt6WebEngineWidgets* ]] ||
    { echo "the module does not link Qt WebEngine" >&2; exit 1; }

# Strong definitions only: inline functions and template instances (weak, unique) may be
# anywhere, and the dynamic linker binds them to one copy.
strong() { nm "$@" --defined-only --format=posix 2>/dev/null | awk '$2 ~ /^[TDBR]$/ {print $1}' | sort -u; }
program_side=$(strong "$@")
module_side=$(nm -D --defined-only --format=posix "$module" | awk '$2 ~ /^[TDBR]$/ {print $1}' | sort -u)
[[ -n "$program_side" && -n "$module_side" ]] || { echo "no symbols read" >&2; exit 1; }
twice=$(comm -12 <(echo "$program_side") <(echo "$module_side"))
if [[ -n "$twice" ]]; then
    echo "defined by the module and by the program's archives:" >&2
    echo "$twice" | c++filt >&2
    exit 1
fi
# What the module takes from the program (service root, cookies, signed-in user ...).
taken=$(nm -D --undefined-only "$module" | c++filt)
[[ "$taken" == *'kelvo::SharedNetwork::cookieJar()'* ]] ||
    { echo "the module does not use the program's cookie jar" >&2; exit 1; }
echo "linkage ok"
