#!/usr/bin/env bash
# Start-up and exit of an empty setup (payload with an empty script, a 1 MB resource archive)
# against an NSIS installer that installs nothing and a trivial 32-bit GUI program that ends at
# once, all under Wine, silent. Needs makensis (Debian package nsis).
# Usage: tools/bench_startup.sh [runs]   (needs build/w32; BENCH_DISPLAY as for the tests)
# STARTUP_BENCH_BASELINE=<folder holding an older setup.exe and zim.lib> adds that build to the
# same run, so before/after figures come from one run.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-20}
bin="$top/build/w32/bin"
[ -x "$bin/setup.exe" ] || { echo "build/w32 first (scripts/build w32)" >&2; exit 1; }

work=$(mktemp -d /tmp/bench_startup.XXXXXX)
trap 'rm -rf "$work"' EXIT

# The empty setup: stub + payload, zim.lib beside it, a resource archive with one small file.
python3 - "$top" "$bin" "$work" <<'PY'
import os, sys
top, bin_, work = sys.argv[1:]
sys.path.insert(0, os.path.join(top, "tools"))
import mkpayload
stub = open(os.path.join(bin_, "setup.exe"), "rb").read()
open(os.path.join(work, "setup.exe"), "wb").write(stub[:mkpayload.image_end(stub)] + mkpayload.build_payload({"script": []}))
zim = open(os.path.join(bin_, "zim.lib"), "rb").read()
open(os.path.join(work, "zim.lib"), "wb").write(zim[:mkpayload.image_end(zim)])
os.makedirs(os.path.join(work, "res"))
# 1 MB that does not compress, stored: the archive is 1 MB on disk and 1 MB to write out.
import random
random.seed(1)
open(os.path.join(work, "res", "data.bin"), "wb").write(bytes(random.getrandbits(8) for _ in range(1 << 20)))
open(os.path.join(work, "res", "readme.txt"), "w").write("hello\n")
PY
(cd "$work/res" && 7z a -mx=0 -bso0 -bsp0 ../setup.res . >/dev/null)
echo "resource archive: $(stat -c %s "$work/setup.res") bytes"
baseline=${STARTUP_BENCH_BASELINE:-}
if [ -n "$baseline" ]; then
  mkdir -p "$work/base"
  python3 - "$top" "$baseline" "$work/base" <<'PY'
import os, sys
top, bin_, work = sys.argv[1:]
sys.path.insert(0, os.path.join(top, "tools"))
import mkpayload
stub = open(os.path.join(bin_, "setup.exe"), "rb").read()
open(os.path.join(work, "setup.exe"), "wb").write(stub[:mkpayload.image_end(stub)] + mkpayload.build_payload({"script": []}))
zim = open(os.path.join(bin_, "zim.lib"), "rb").read()
open(os.path.join(work, "zim.lib"), "wb").write(zim[:mkpayload.image_end(zim)])
PY
  cp "$work/setup.res" "$work/base/setup.res"
fi

# The NSIS installer that installs nothing.
command -v makensis >/dev/null || { echo "makensis missing (scripts/setup installs nsis)" >&2; exit 1; }
cat > "$work/empty.nsi" <<'NSI'
Name "Empty"
OutFile "empty_nsis.exe"
SilentInstall silent
RequestExecutionLevel user
Section
SectionEnd
NSI
(cd "$work" && makensis -V1 empty.nsi)

# The trivial GUI program.
cat > "$work/trivial.c" <<'C'
#include <windows.h>
int WINAPI WinMain(HINSTANCE a, HINSTANCE b, LPSTR c, int d) { return 0; }
C
i686-w64-mingw32-gcc -O2 -mwindows -Wno-unused-parameter "$work/trivial.c" -o "$work/trivial.exe"

source "$top/scripts/wine-env"
bench_start
trap 'bench_stop; rm -rf "$work"' EXIT
cd "$work"
# A run must end 0 (and remove its support folder), or the figures mean nothing.
wine setup.exe /s || { echo "the empty setup did not end with 0" >&2; exit 1; }
if [ -n "$baseline" ]; then
  wine base/setup.exe /s || { echo "the baseline setup did not end with 0" >&2; exit 1; }
fi
wine empty_nsis.exe /S || { echo "the empty NSIS installer did not end with 0" >&2; exit 1; }

if [ -n "$baseline" ]; then
  # Rounds that run every program once, in turn: on a shared machine the load then falls on
  # all of them alike, which back-to-back blocks of runs per program do not give.
  python3 - "$runs" <<'PY'
import statistics, subprocess, sys, time
runs = int(sys.argv[1])
cmds = {"setup": ["wine", "setup.exe", "/s"], "baseline": ["wine", "base/setup.exe", "/s"],
        "nsis": ["wine", "empty_nsis.exe", "/S"], "trivial": ["wine", "trivial.exe"]}
names = list(cmds)
t = {k: [] for k in names}
for r in range(3 + runs):
    order = names[r % len(names):] + names[:r % len(names)]
    for k in order:
        a = time.perf_counter(); subprocess.run(cmds[k], check=True); e = time.perf_counter() - a
        if r >= 3: t[k].append(e)
m = {k: statistics.median(v) for k, v in t.items()}
print("median of %d interleaved rounds: setup %.1f ms, baseline %.1f ms, nsis %.1f ms, trivial %.1f ms"
      % (runs, m["setup"] * 1000, m["baseline"] * 1000, m["nsis"] * 1000, m["trivial"] * 1000))
print("ratio setup/nsis %.2f, baseline/nsis %.2f, setup/baseline %.2f, setup/trivial %.2f"
      % (m["setup"] / m["nsis"], m["baseline"] / m["nsis"], m["setup"] / m["baseline"], m["setup"] / m["trivial"]))
PY
elif command -v hyperfine >/dev/null; then
  hyperfine -N --warmup 3 --runs "$runs" --export-json "$work/times.json" \
    -n setup "wine setup.exe /s" -n nsis "wine empty_nsis.exe /S" -n trivial "wine trivial.exe"
  python3 - "$work/times.json" <<'PY'
import json, sys
r = {x["command"]: x for x in json.load(open(sys.argv[1]))["results"]}
s, n, t = (r[k]["median"] for k in ("setup", "nsis", "trivial"))
print("median: setup %.1f ms, nsis %.1f ms, trivial %.1f ms" % (s * 1000, n * 1000, t * 1000))
print("ratio setup/nsis %.2f, setup/trivial %.2f" % (s / n, s / t))
PY
else
  python3 - "$runs" <<'PY'
import statistics, subprocess, sys, time
runs = int(sys.argv[1])
def median(cmd):
    for _ in range(3):
        subprocess.run(cmd, check=True)
    t = []
    for _ in range(runs):
        a = time.perf_counter(); subprocess.run(cmd, check=True); t.append(time.perf_counter() - a)
    return statistics.median(t)
s, n, t = (median(["wine", "setup.exe", "/s"]), median(["wine", "empty_nsis.exe", "/S"]),
           median(["wine", "trivial.exe"]))
print("median: setup %.1f ms, nsis %.1f ms, trivial %.1f ms" % (s * 1000, n * 1000, t * 1000))
print("ratio setup/nsis %.2f, setup/trivial %.2f" % (s / n, s / t))
PY
fi
