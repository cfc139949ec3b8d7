#!/usr/bin/env bash
# Media acquisition figures under Wine (not a test): a silent setup in cache mode 2 acquires
# workload W from a 7-Zip media archive beside it (the archive is opened, extracted through the
# temporary folder and moved into the engine cache), side by side with native `7z x -mmt=1` of
# the same archive. Prints wall times, their ratio and the setup's peak resident memory.
# Work files go to ${MEDIA_BENCH_DIR:-/tmp/media_bench}. Needs build/w32.
# MEDIA_BENCH_BASELINE=<folder holding an older setup.exe and zim.lib> adds that build to every
# run, so before/after figures come from the same run.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
work=${MEDIA_BENCH_DIR:-/tmp/media_bench}
mkdir -p "$work"
source "$top/scripts/wine-env"
bench_start >/dev/null 2>&1

if [ ! -f "$work/web1.7zip" ]; then
  rm -rf "$work/src"; mkdir -p "$work/src"
  python3 /work/shared/bench/gen_workload.py "$work/src/web1" >/dev/null
  (cd "$work/src" && 7z a -bso0 -bsp0 -t7z -mx=5 "$work/web1.7zip" web1)
fi
7z l -slt "$work/web1.7zip" | grep -m1 -E "^Method" || true

# make_run FOLDER STUB_FOLDER: the setup of the workload and its zim.lib in FOLDER, from the
# stub and library in STUB_FOLDER.
make_run() {
  rm -rf "$1"; mkdir -p "$1"
  cp "$work/web1.7zip" "$1/web1.7zip"
  python3 - "$top" "$work" "$1" "$2" <<'PY'
import os, sys
top, work, run, stubs = sys.argv[1:5]
sys.path.insert(0, os.path.join(top, "tools"))
import mkpayload
def win(p):
    return "Z:" + p.replace("/", "\\")
media = {"command": "Greet Someone", "params": ["x", "C:\\none.dll"], "media": "web1\\"}
desc = {"cache_mode": 2, "plugins": ["Greet Someone"],
        "script": [{"command": "Set Variable", "params": ["OVERRIDECACHE", win(work + "/cache") + "\\"]},
                   {"command": "Web Media Block", "params": ["web1", "http://127.0.0.1:9/web1.7zip"]},
                   media,
                   {"command": "Terminate with Exit Code", "params": ["0"]}]}
stub = open(os.path.join(stubs, "setup.exe"), "rb").read()
open(os.path.join(run, "setup.exe"), "wb").write(stub[:mkpayload.image_end(stub)] + mkpayload.build_payload(desc))
zim = open(os.path.join(stubs, "zim.lib"), "rb").read()
open(os.path.join(run, "zim.lib"), "wb").write(zim[:mkpayload.image_end(zim)])
PY
  # The setup's own resource archive.
  (cd "$1" && echo x > readme.txt && 7z a -bso0 -bsp0 setup.res readme.txt && rm readme.txt)
}
make_run "$work/run" "$top/build/w32/bin"
[ -z "${MEDIA_BENCH_BASELINE:-}" ] || make_run "$work/base" "$MEDIA_BENCH_BASELINE"
mkdir -p "$work/temp"
runexit="$top/build/w32/bin/runexit.exe"
rev="{00000000-0000-0000-0000-000000000002}"
# acquire FOLDER: runs FOLDER/setup.exe silently; sets ours (wall seconds) and peak (KiB).
acquire() {
  local s e runner hwm
  s=$(date +%s.%N)
  wine "$runexit" --temp "Z:${work//\//\\}\\temp" "$1/setup.exe" /s > "$work/out" 2>/dev/null &
  runner=$!
  # Peak working set of the setup's own process, polled from /proc while it runs.
  peak=0
  while kill -0 "$runner" 2>/dev/null; do
    for p in $(pgrep -f "${1//\//.}.setup\\.exe" || true); do
      hwm=$(awk '/VmHWM/ {print $2}' "/proc/$p/status" 2>/dev/null || echo 0)
      [ -n "$hwm" ] && [ "$hwm" -gt "$peak" ] && peak=$hwm
    done
    sleep 0.1
  done
  wait "$runner" || true
  e=$(date +%s.%N)
  ours=$(echo "$e - $s" | bc)
  grep -q "exit=0" "$work/out" || { echo "setup failed: $(cat "$work/out")"; exit 1; }
  [ -f "$work/cache/$rev/web1/$rev" ] || { echo "no marker"; exit 1; }
}
for run in 1 2 3; do
  rm -rf "$work/native" "$work/cache" "$work/temp"/*
  s=$(date +%s.%N); 7z x -bso0 -bsp0 -mmt=1 -o"$work/native" "$work/web1.7zip"; e=$(date +%s.%N)
  native=$(echo "$e - $s" | bc)
  tail=""
  if [ -n "${MEDIA_BENCH_BASELINE:-}" ]; then
    acquire "$work/base"
    tail="; baseline ${ours}s, ratio $(echo "scale=2; $ours / $native" | bc), peak ${peak} KiB"
    rm -rf "$work/cache" "$work/temp"/*
  fi
  acquire "$work/run"
  echo "run $run: native 7z x -mmt=1 ${native}s, setup acquiring the media ${ours}s, ratio $(echo "scale=2; $ours / $native" | bc), peak working set of setup.exe ${peak} KiB$tail"
done
rm -f "$work/cache/$rev/web1/$rev"
diff -rq "$work/native/web1" "$work/cache/$rev/web1" && echo "tree identical"
rm -rf "$work/native" "$work/cache" "$work/base"
