#!/usr/bin/env python3
"""The import check must name each fault of an image that cannot load on Windows XP, and fail."""
import subprocess
import sys

checker, objdump, fixture = sys.argv[1:4]
run = subprocess.run([sys.executable, checker, "--objdump", objdump, "--absent", "DWMAPI.dll", fixture],
                     capture_output=True, text=True)
out = run.stdout + run.stderr
expected = ["kernel32.dll!GetTickCount64, which Windows XP does not export",
            "imports from dwmapi.dll, which has no XP export list",
            "imports from dwmapi.dll at load time, which it must bind on first use (DwmIsCompositionEnabled)",
            "Subsystem version 6.0 is newer than Windows XP"]
missing = [e for e in expected if e not in out]
if run.returncode != 1 or missing:
    print("exit %d, output:\n%s\nmissing: %s" % (run.returncode, out, missing))
    sys.exit(1)
print("every fault named")
