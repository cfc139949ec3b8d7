#!/usr/bin/env python3
"""Derives the Windows XP (5.1, 32-bit) export lists of the system DLLs the binaries import.

Source: the export definition files ("*.spec") of a ReactOS checkout, which mark exports that
appear only in later versions with "-version=" ranges and per-architecture exports with
"-arch=". ReactOS follows Windows Server 2003 (5.2), so `not_on_xp.txt` (kept beside this
script) removes the exports that 5.2 and the x64 edition have but XP SP3 32-bit lacks.

The lists in this folder come from the ReactOS tree of October 2017 (the svn-era history,
commit 6530b899b37e), whose kernel32 still stops at 5.2 (its Vista functions lived in a DLL of
their own).

Usage: derive.py <reactos checkout or folder of export definition files> [out folder]
The out folder (default: this script's folder) gets one <dll>.txt per DLL: sorted names, one a
line, "@<n>" for exports that exist only by ordinal.
"""
import os
import re
import sys

XP = 0x501
HERE = os.path.dirname(os.path.abspath(__file__))
# DLL -> path of its export definition file inside a ReactOS tree (else looked for by name).
DEFINITIONS = {
    "advapi32": "dll/win32/advapi32/advapi32.spec",
    "comctl32": "dll/win32/comctl32/comctl32.spec",
    "comdlg32": "dll/win32/comdlg32/comdlg32.spec",
    "crypt32": "dll/win32/crypt32/crypt32.spec",
    "gdi32": "win32ss/gdi/gdi32/gdi32.spec",
    "imm32": "dll/win32/imm32/imm32.spec",
    "iphlpapi": "dll/win32/iphlpapi/iphlpapi.spec",
    "kernel32": "dll/win32/kernel32/kernel32.spec",
    "mpr": "dll/win32/mpr/mpr.spec",
    "msi": "dll/win32/msi/msi.spec",
    "msimg32": "dll/win32/msimg32/msimg32.spec",
    "mstask": "dll/win32/mstask/mstask.spec",
    "msvcrt": "dll/win32/msvcrt/msvcrt.spec",
    "netapi32": "dll/win32/netapi32/netapi32.spec",
    "odbc32": "dll/win32/odbc32/odbc32.spec",
    "odbccp32": "dll/win32/odbccp32/odbccp32.spec",
    "ole32": "dll/win32/ole32/ole32.spec",
    "oleaut32": "dll/win32/oleaut32/oleaut32.spec",
    "psapi": "dll/win32/psapi/psapi.spec",
    "rpcrt4": "dll/win32/rpcrt4/rpcrt4.spec",
    "secur32": "dll/win32/secur32/secur32.spec",
    "setupapi": "dll/win32/setupapi/setupapi.spec",
    "shell32": "dll/win32/shell32/shell32.spec",
    "shfolder": "dll/win32/shfolder/shfolder.spec",
    "shlwapi": "dll/win32/shlwapi/shlwapi.spec",
    "urlmon": "dll/win32/urlmon/urlmon.spec",
    "user32": "win32ss/user/user32/user32.spec",
    "userenv": "dll/win32/userenv/userenv.spec",
    "uxtheme": "dll/win32/uxtheme/uxtheme.spec",
    "version": "dll/win32/version/version.spec",
    "wininet": "dll/win32/wininet/wininet.spec",
    "winmm": "dll/win32/winmm/winmm.spec",
    "winspool": "win32ss/printing/base/winspool/winspool.spec",
    "ws2_32": "dll/win32/ws2_32/ws2_32.spec",
    "wtsapi32": "dll/win32/wtsapi32/wtsapi32.spec",
}
CALL_TYPES = {"stdcall", "cdecl", "varargs", "thiscall", "fastcall", "stub", "extern", "equate"}


def in_range(ranges, value):
    """True when a "-version=" range such as 0x501-0x502, 0x600+ or 0x502 holds value."""
    for part in ranges.split(","):
        part = part.strip()
        if part.endswith("+"):
            if value >= int(part[:-1], 16):
                return True
        elif "-" in part:
            lo, hi = part.split("-", 1)
            if int(lo, 16) <= value <= int(hi, 16):
                return True
        elif part and int(part, 16) == value:
            return True
    return False


def arch_holds_i386(arch_list):
    archs = [a.strip() for a in arch_list.split(",")]
    negated = [a[1:] for a in archs if a.startswith("!")]
    if negated:
        return not any(a in ("i386", "win32") for a in negated)
    return any(a in ("i386", "win32") for a in archs)


def parse_definitions(text):
    """Yields the exports of one export definition file that a 32-bit XP would have."""
    for raw in text.splitlines():
        line = raw.split("#", 1)[0].strip()
        if not line or line.startswith(";"):
            continue
        fields = line.split()
        ordinal, kind = fields[0], fields[1] if len(fields) > 1 else ""
        if kind not in CALL_TYPES:
            continue
        rest = fields[2:]
        flags = []
        while rest and rest[0].startswith("-"):
            flags.append(rest.pop(0))
        if not rest:
            continue
        name = re.split(r"[ (]", " ".join(rest), 1)[0]
        keep, noname = True, False
        for f in flags:
            if f.startswith("-version="):
                keep = keep and in_range(f[len("-version="):], XP)
            elif f.startswith("-arch="):
                keep = keep and arch_holds_i386(f[len("-arch="):])
            elif f in ("-i386",):
                pass
            elif f == "-noname":
                noname = True
        if not keep:
            continue
        if noname or name == "@":
            if ordinal != "@":
                yield "@" + ordinal
            continue
        yield name


def find_definitions(root, dll):
    for base in (root, os.path.join(root, "reactos")):
        p = os.path.join(base, DEFINITIONS[dll])
        if os.path.isfile(p):
            return p
    p = os.path.join(root, dll + ".spec")
    return p if os.path.isfile(p) else None


def load_removals():
    removed = {}
    with open(os.path.join(HERE, "not_on_xp.txt")) as f:
        for raw in f:
            line = raw.split("#", 1)[0].strip()
            if line:
                dll, name = line.split()
                removed.setdefault(dll.lower(), set()).add(name)
    return removed


def main():
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    root, out = sys.argv[1], sys.argv[2] if len(sys.argv) > 2 else HERE
    removed = load_removals()
    for dll in sorted(DEFINITIONS):
        path = find_definitions(root, dll)
        if not path:
            print("no export definitions for %s under %s" % (dll, root), file=sys.stderr)
            return 1
        with open(path, encoding="utf-8", errors="replace") as f:
            names = set(parse_definitions(f.read()))
        gone = removed.get(dll, set())
        missing = gone - names
        if missing:
            print("%s: not_on_xp.txt names exports the definitions lack: %s" % (dll, sorted(missing)), file=sys.stderr)
        names -= gone
        with open(os.path.join(out, dll + ".txt"), "w") as f:
            f.write("".join(n + "\n" for n in sorted(names)))
        print("%s: %d exports" % (dll, len(names)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
