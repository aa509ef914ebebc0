#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 Kelvo
# SPDX-License-Identifier: Apache-2.0
"""Usage: check_copyright.py SOURCE_DIR COPYRIGHT_FILE

The package's copyright file is machine-readable, names no path the tree does not have, gives
the artwork (pictures and icon) its own licence and the code the Apache License, and its
artwork licence is word for word the one in LICENSE."""
import fnmatch
import pathlib
import re
import sys

from debian import copyright as dep5

source = pathlib.Path(sys.argv[1])
with open(sys.argv[2], encoding="utf-8") as f:
    parsed = dep5.Copyright(f, strict=True)  # raises on anything not in the 1.0 format

# The tree's own files: not the build folders, not git's.
tracked = sorted(str(path.relative_to(source)) for path in source.rglob("*")
                 if path.is_file() and not path.relative_to(source).parts[0].startswith(
                     ("build", ".git", ".cache")))
failures = []

for paragraph in parsed.all_files_paragraphs():
    for pattern in paragraph.files:
        if pattern != "*" and not fnmatch.filter(tracked, pattern):
            failures.append(f"Files: {pattern} matches nothing in the tree")

ARTWORK = "LicenseRef-Kelvo-Artwork"
artwork = [p for p in tracked
           if p.startswith(("src/gui/resources/pictures/", "src/gui/resources/icons/", "tools/artwork/"))]
if not artwork:
    failures.append("no artwork found in the tree")
for path in artwork + [p for p in tracked if p.startswith("docs/") and p.endswith(".png")]:
    found = parsed.find_files_paragraph(path)
    if found is None or found.license.synopsis != ARTWORK:
        failures.append(f"{path} is not under {ARTWORK}")
for path in ["src/app/main.cpp", "src/gui/widgets/PictureForm.cpp", "debian/rules"]:
    found = parsed.find_files_paragraph(path)
    if found is None or found.license.synopsis != "Apache-2.0":
        failures.append(f"{path} is not under Apache-2.0")


def words(text):
    return re.sub(r"\s+", " ", text.replace("\n.\n", "\n")).strip()


stated = parsed.all_license_paragraphs()
texts = {p.license.synopsis: p.license.text for p in stated}
licence_file = (source / "LICENSE").read_text(encoding="utf-8")
part_b = licence_file.split(f"({ARTWORK})", 1)[-1].split("=" * 20)[-1]
if ARTWORK not in texts or words(texts[ARTWORK]) not in words(part_b):
    failures.append(f"the {ARTWORK} text differs from part B of LICENSE")
if "Apache-2.0" not in texts or "/usr/share/common-licenses/Apache-2.0" not in texts["Apache-2.0"]:
    failures.append("the Apache-2.0 paragraph does not point to /usr/share/common-licenses")
if "Apache License" not in licence_file or "Version 2.0, January 2004" not in licence_file:
    failures.append("LICENSE does not hold the Apache License 2.0")

for failure in failures:
    print(f"copyright: {failure}", file=sys.stderr)
sys.exit(1 if failures else 0)
