#!/usr/bin/env python3
"""Checks that PE images load on Windows XP SP3 (32-bit): every function they import from a
system DLL is one that XP's DLL exports (the lists in tools/xp_exports, made by derive.py), and
the image headers ask for no newer system than 5.1.

Usage: check_imports.py [--objdump PROG] [--lists DIR] [--own NAME ...] [--absent NAME ...] IMAGE...
--own names DLLs of this product (zim.lib), whose imports are not checked.
--absent names system DLLs the images bind on first use (each brings more libraries into every
start): an image that imports from one at load time fails.
Exit 0 when every image passes; 1 with one line per fault otherwise.
"""
import argparse
import os
import re
import subprocess
import sys

XP = (5, 1)


def read_image(objdump, path):
    """Returns ({dll: [names]}, {header field: value}) from `objdump -p`."""
    out = subprocess.run([objdump, "-p", path], capture_output=True, text=True, check=True).stdout
    imports, fields, dll, faults = {}, {}, None, []
    for line in out.splitlines():
        m = re.match(r"^(Major|Minor)(OSystem|Subsystem)Version\s+(\d+)", line)
        if m:
            fields[m.group(1) + m.group(2)] = int(m.group(3))
            continue
        m = re.match(r"^\s*DLL Name: (\S+)", line)
        if m:
            dll = m.group(1).lower()
            imports.setdefault(dll, [])
            continue
        if dll is None:
            continue
        if not line.strip() or line.strip().startswith("vma:"):
            continue
        if re.match(r"^ [0-9a-f]{8}\s+[0-9a-f]{8}( [0-9a-f]{8}){4}\s*$", line):
            continue  # the next DLL's directory entry
        # "<vma> <hint> <name>", or "<vma> <ordinal> <none>" for an import by ordinal
        m = re.match(r"^\t[0-9a-f]+\t\s*(\d+)\s+(\S+)(\s+\S+)?\s*$", line)
        if m:
            imports[dll].append("@" + m.group(1) if m.group(2) == "<none>" else m.group(2))
            continue
        if re.match(r"^\S", line):
            dll = None  # the import tables end where the next unindented block begins
            continue
        faults.append("unreadable import line under %s: %r" % (dll, line))
    return imports, fields, faults


def load_list(lists, dll):
    stem = os.path.splitext(dll)[0]
    path = os.path.join(lists, stem + ".txt")
    if not os.path.isfile(path):
        return None
    with open(path) as f:
        return {l.strip() for l in f if l.strip()}


def check(path, objdump, lists, own, absent=()):
    imports, fields, faults = read_image(objdump, path)
    name = os.path.basename(path)
    faults = ["%s: %s" % (name, f) for f in faults]
    if not imports:
        faults.append("%s: no import table found" % name)
    for kind in ("OSystem", "Subsystem"):
        version = (fields.get("Major" + kind, 99), fields.get("Minor" + kind, 99))
        if version > XP:
            faults.append("%s: %s version %d.%d is newer than Windows XP (5.1)" % (name, kind, *version))
    for dll, funcs in sorted(imports.items()):
        if dll in own:
            continue
        if dll in absent:
            faults.append("%s: imports from %s at load time, which it must bind on first use (%s)"
                          % (name, dll, ", ".join(funcs)))
        exports = load_list(lists, dll)
        if exports is None:
            faults.append("%s: imports from %s, which has no XP export list (load it at run time, "
                          "or add its list with xp_exports/derive.py)" % (name, dll))
            continue
        for fn in funcs:
            if fn not in exports:
                faults.append("%s: imports %s!%s, which Windows XP does not export" % (name, dll, fn))
    return faults


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--objdump", default="i686-w64-mingw32-objdump")
    ap.add_argument("--lists", default=os.path.join(here, "xp_exports"))
    ap.add_argument("--own", action="append", default=[])
    ap.add_argument("--absent", action="append", default=[])
    ap.add_argument("images", nargs="+")
    args = ap.parse_args()
    own = {o.lower() for o in args.own}
    absent = {a.lower() for a in args.absent}
    faults = []
    for image in args.images:
        faults += check(image, args.objdump, args.lists, own, absent)
    for f in faults:
        print(f)
    if not faults:
        print("every import exists on Windows XP: %s" % ", ".join(os.path.basename(i) for i in args.images))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
