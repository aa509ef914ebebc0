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


def _rollup(pid, fields):
    """The sum of the given smaps_rollup fields of one process, in KiB (None when gone)."""
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            return sum(int(line.split()[1]) for line in f if line.split(":", 1)[0] in fields)
    except (OSError, ValueError):
        return None


def pss_mib(pid):
    """Proportional set size summed over pid and all its descendants, in MiB. A page shared
    with any other process on the machine counts in part, so other programs that map the same
    libraries (another Qt WebEngine program) lower it."""
    return sum(_rollup(p, ("Pss",)) or 0 for p in tree(pid)) / 1024.0


def uss_mib(pid):
    """Unique set size (private pages) summed over pid and all its descendants, in MiB: what
    the tree alone holds, whatever else runs on the machine."""
    return sum(_rollup(p, ("Private_Clean", "Private_Dirty")) or 0 for p in tree(pid)) / 1024.0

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
        pss = _rollup(p, ("Pss",))
        if pss is not None:
            kinds.setdefault(kind or "browser", []).append(pss / 1024.0)
    return kinds
