#!/usr/bin/env python3
"""Where the bytes of a linked image come from: reads a GNU ld map file (-Wl,-Map) and prints
the bytes each archive and each object adds to the sections that stay in a stripped image
(code, read-only data, unwind tables, resources, relocations), largest first.

Usage: size_table.py MAP [--top N]
"""
import argparse
import collections
import re

KEPT = {".text", ".rdata", ".eh_frame", ".data", ".rsrc", ".idata", ".CRT", ".tls", ".reloc"}


def read_map(path):
    """Yields (output section, input file, size) for every input section of the map."""
    lines = open(path, errors="replace").read().splitlines()
    start = next(i for i, l in enumerate(lines) if l.startswith("Linker script and memory map"))
    out = pending = None
    for line in lines[start:]:
        m = re.match(r"^(\.\S+)(\s+0x[0-9a-f]+\s+0x[0-9a-f]+)?\s*$", line)
        if m:
            out = m.group(1)
            continue
        m = re.match(r"^ (\S+)\s*$", line)
        if m:
            pending = m.group(1)  # a long input-section name; its address line follows
            continue
        m = re.match(r"^ (\S+)?\s+0x[0-9a-f]+\s+0x([0-9a-f]+)\s+(\S.*)$", line)
        if m and (m.group(1) or pending):
            yield out, m.group(3).strip(), int(m.group(2), 16)
        pending = None


def main():
    p = argparse.ArgumentParser()
    p.add_argument("map")
    p.add_argument("--top", type=int, default=30)
    args = p.parse_args()
    per_section = collections.Counter()
    per_archive = collections.Counter()
    per_object = collections.defaultdict(collections.Counter)
    for section, source, size in read_map(args.map):
        if section not in KEPT:
            continue
        source = re.sub(r"^.*/", "", source)
        per_section[section] += size
        per_archive[re.sub(r"\(.*\)$", "", source)] += size
        per_object[source][section] += size
    print("sections: " + ", ".join("%s %d" % kv for kv in per_section.most_common()))
    print("\n%9s  archive or object" % "bytes")
    for name, size in per_archive.most_common(args.top):
        print("%9d  %s" % (size, name))
    print("\n%9s %8s %8s %8s  object" % ("bytes", "code", "unwind", "rdata"))
    ranked = sorted(per_object.items(), key=lambda kv: -sum(kv[1].values()))
    for name, c in ranked[:args.top]:
        print("%9d %8d %8d %8d  %s" % (sum(c.values()), c[".text"], c[".eh_frame"], c[".rdata"], name))


if __name__ == "__main__":
    main()
