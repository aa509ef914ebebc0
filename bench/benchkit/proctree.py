# SPDX-FileCopyrightText: 2026 Kelvo
# SPDX-License-Identifier: Apache-2.0
"""Memory of a whole process tree (the client with its Qt WebEngine helpers)."""
import os


def _parents():
    parents = {}
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open(f"/proc/{name}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        # The command may hold blanks and brackets: the fields start after the last ')'.
        fields = stat[stat.rfind(")") + 2:].split()
        parents[int(name)] = int(fields[1])
    return parents


def tree(pid):
    parents = _parents()
    found, todo = [], [pid]
    while todo:
        p = todo.pop()
        if p in parents or p == pid:
            found.append(p)
            todo.extend(c for c, parent in parents.items() if parent == p)
    return found


def pss_mib(pid):
    """Proportional set size summed over pid and all its descendants, in MiB."""
    total_kib = 0
    for p in tree(pid):
        try:
            with open(f"/proc/{p}/smaps_rollup") as f:
                for line in f:
                    if line.startswith("Pss:"):
                        total_kib += int(line.split()[1])
                        break
        except OSError:
            pass  # ended meanwhile
    return total_kib / 1024.0



def _type(pid):
    """The process's --type= (zygote, renderer, gpu-process, utility…), "" for the program
    itself, None when it is gone."""
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            arguments = f.read().split(b"\0")
    except OSError:
        return None
    kind, sub = "", ""
    for argument in arguments:
        if argument.startswith(b"--type="):
            kind = argument[len(b"--type="):].decode(errors="replace")
        elif argument.startswith(b"--utility-sub-type="):
            sub = argument.split(b"=", 1)[1].decode(errors="replace").split(".")[-1]
    return f"{kind} ({sub})" if kind == "utility" and sub else kind


def _pss_kib(pid):
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            return next(int(line.split()[1]) for line in f if line.startswith("Pss:"))
    except (OSError, StopIteration, ValueError):
        return None


def pss_by_kind(pid):
    """{kind: [PSS MiB of each such process]} over pid and all its descendants. Kinds: the
    browser process (the program, which runs Qt WebEngine's GPU and network threads in
    itself), each --type= of its helpers; a renderer forked from a zygote keeps the zygote's
    command line, so a zygote's child counts as "renderer (zygote child)"."""
    parents = _parents()
    kinds = {}
    for p in tree(pid):
        kind = _type(p)
        if kind is None:
            continue
        if kind == "zygote" and _type(parents.get(p, 0)) == "zygote":
            kind = "renderer (zygote child)"
        pss = _pss_kib(p)
        if pss is not None:
            kinds.setdefault(kind or "browser", []).append(pss / 1024.0)
    return kinds
