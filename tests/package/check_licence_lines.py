#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 Kelvo
# SPDX-License-Identifier: Apache-2.0
"""Every source file names its licence in its first lines, the one the copyright file gives it.

    check_licence_lines.py SOURCE_DIR
"""
import os
import subprocess
import sys

ARTWORK_FOLDERS = ("tools/artwork/",)
SCRIPTS = {".ci/run", "run-client", "run-tests", "bench/run-all"}


def sources(root):
    listed = subprocess.run(["git", "-C", root, "ls-files"], capture_output=True, text=True)
    if listed.returncode != 0:
        sys.exit("check_licence_lines: the source tree is no git checkout")
    for path in listed.stdout.splitlines():
        name = os.path.basename(path)
        if "/corpus/" in path or "/regressions/" in path:
            continue
        if (path.endswith((".cpp", ".h", ".py", ".sh", ".cmake")) or name == "CMakeLists.txt"
                or path in SCRIPTS):
            yield path


def main():
    root = sys.argv[1]
    wrong = []
    for path in sources(root):
        with open(os.path.join(root, path), encoding="utf-8") as f:
            head = [f.readline() for _ in range(4)]
        want = ("LicenseRef-Kelvo-Artwork" if path.startswith(ARTWORK_FOLDERS) else "Apache-2.0")
        if not any(line.rstrip().endswith("SPDX-License-Identifier: " + want) for line in head):
            wrong.append(f"{path}: no 'SPDX-License-Identifier: {want}' in its first lines")
        if not any("SPDX-FileCopyrightText: " in line for line in head):
            wrong.append(f"{path}: no SPDX-FileCopyrightText line")
    for line in wrong:
        print(line)
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
