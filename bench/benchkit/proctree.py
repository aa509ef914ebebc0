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
