#!/usr/bin/env python3
"""Prints the includes between the program's folders, one "FROM -> TO" a line, sorted.

    folder_includes.py <source folder>

A folder is one of src/ (common, windows, shell, flow, sysinfo; src/main.cpp is "main"), or one
of the installation's parts, src/install/<part>/ ("install/<part>"). Only includes of the
program's own files count ("install/transaction/journal.h", taken from src/, the include root);
an include of a file that is not there is printed as "FROM -> missing: NAME", so that a check
built on this list cannot pass on a path that no longer exists. Last, for the installation's
parts, "circle: A -> B -> ... -> A" for every part that reaches itself through their includes.
"""
import pathlib
import re
import sys

source = pathlib.Path(sys.argv[1]) / "src"
include = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def folder_of(path):
    parts = path.relative_to(source).parts
    if len(parts) == 1:
        return path.stem
    if parts[0] == "install" and len(parts) > 2:
        return "install/" + parts[1]
    return parts[0]


files = sorted(p for p in source.rglob("*") if p.suffix in (".h", ".cpp"))
if not files:
    sys.exit(f"no sources under {source}")
arrows = set()
for path in files:
    here = folder_of(path)
    for name in include.findall(path.read_text(encoding="utf-8")):
        target = source / name
        if "/" not in name:
            continue  # a file of the build (payload_checksums.h) or beside the includer
        if not target.is_file():
            arrows.add(f"{here} -> missing: {name}")
        elif folder_of(target) != here:
            arrows.add(f"{here} -> {folder_of(target)}")
for arrow in sorted(arrows):
    print(arrow)

# Circles among the installation's parts: a part that reaches itself.
parts = {}
for arrow in arrows:
    start, _, end = arrow.partition(" -> ")
    if start.startswith("install/") and end.startswith("install/"):
        parts.setdefault(start, set()).add(end)


def circle_from(start):
    path, seen = [start], set()

    def walk(node):
        for nxt in sorted(parts.get(node, ())):
            if nxt == start:
                return path + [nxt]
            if nxt not in seen:
                seen.add(nxt)
                path.append(nxt)
                found = walk(nxt)
                if found:
                    return found
                path.pop()
        return None

    return walk(start)


for part in sorted(parts):
    found = circle_from(part)
    if found:
        print("circle: " + " -> ".join(found))
