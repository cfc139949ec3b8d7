#!/usr/bin/env python3
"""Fails when a file of a layer includes a header of a layer it may not use.

Run by the build before the layer compiles (cmake/layers.cmake). A quoted include whose first
folder is a layer ("script/ScriptState.h") is checked; headers of the C++ library, Win32 and
the dependencies are not. tests/, fuzz/ and bench/ may use every layer and are not read.
"""
import argparse
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
SKIPPED = {"tests", "fuzz", "bench"}
EXTENSIONS = (".c", ".cpp", ".h", ".rc")


def included_layer(root, source, target, layers):
    """The layer a quoted include names, or None for a header outside every layer."""
    if target.startswith("."):
        path = os.path.normpath(os.path.join(os.path.dirname(source), target))
        target = os.path.relpath(path, root).replace(os.sep, "/")
    first = target.split("/", 1)[0]
    return first if "/" in target and first in layers else None


def violations(root, layer, allowed, layers):
    top = os.path.join(root, layer)
    for folder, subfolders, files in os.walk(top):
        subfolders[:] = sorted(d for d in subfolders if d not in SKIPPED)
        for name in sorted(files):
            if not name.endswith(EXTENSIONS):
                continue
            path = os.path.join(folder, name)
            with open(path, encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    used = included_layer(root, path, m.group(1), layers)
                    if used and used != layer and used not in allowed:
                        yield path, number, m.group(1)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--layer", required=True)
    p.add_argument("--root", required=True)
    p.add_argument("--allowed", default="")
    p.add_argument("--layers", required=True)
    p.add_argument("--stamp")
    a = p.parse_args()
    allowed = [x for x in a.allowed.split(",") if x]
    layers = set(x for x in a.layers.split(",") if x)
    found = list(violations(a.root, a.layer, allowed, layers))
    for path, number, target in found:
        may = ", ".join(allowed) if allowed else "no other layer"
        print('%s:%d: error: layer %s may not include "%s" (it may use %s; see ARCHITECTURE.md)'
              % (path, number, a.layer, target, may), file=sys.stderr)
    if found:
        return 1
    if a.stamp:
        with open(a.stamp, "w") as f:
            f.write("ok\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
