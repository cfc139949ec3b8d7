#!/usr/bin/env bash
# Media acquisition figures under Wine (not a test): a silent setup in cache mode 2 acquires
# workload W from a 7-Zip media archive beside it (the archive is opened, extracted through the
# temporary folder and moved into the engine cache), side by side with native `7z x -mmt=1` of
# the same archive. Prints wall times, their ratio and the setup's peak resident memory.
# Work files go to ${MEDIA_BENCH_DIR:-/tmp/media_bench}. Needs build/w32.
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

setup="$work/run/setup.exe"
rm -rf "$work/run"; mkdir -p "$work/run"
cp "$work/web1.7zip" "$work/run/web1.7zip"
python3 - "$top" "$work" <<'PY'
import os, sys
top, work = sys.argv[1], sys.argv[2]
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
stub = open(os.path.join(top, "build/w32/bin/setup.exe"), "rb").read()
out = os.path.join(work, "run", "setup.exe")
open(out, "wb").write(stub[:mkpayload.image_end(stub)] + mkpayload.build_payload(desc))
zim = open(os.path.join(top, "build/w32/bin/zim.lib"), "rb").read()
open(os.path.join(work, "run", "zim.lib"), "wb").write(zim[:mkpayload.image_end(zim)])
PY
mkdir -p "$work/temp"
# The setup's own resource archive.
(cd "$work/run" && echo x > readme.txt && 7z a -bso0 -bsp0 setup.res readme.txt && rm readme.txt)
runexit="$top/build/w32/bin/runexit.exe"
rev="{00000000-0000-0000-0000-000000000002}"
for run in 1 2 3; do
  rm -rf "$work/native" "$work/cache" "$work/temp"/*
  s=$(date +%s.%N); 7z x -bso0 -bsp0 -mmt=1 -o"$work/native" "$work/web1.7zip"; e=$(date +%s.%N)
  native=$(echo "$e - $s" | bc)
  s=$(date +%s.%N)
  # Peak working set of the setup's own process, polled from /proc while it runs.
  wine "$runexit" --temp "Z:${work//\//\\}\\temp" "$setup" /s > "$work/out" 2>/dev/null &
  runner=$!
  peak=0
  while kill -0 "$runner" 2>/dev/null; do
    for p in $(pgrep -f 'media_bench.run.setup\.exe' || true); do
      hwm=$(awk '/VmHWM/ {print $2}' "/proc/$p/status" 2>/dev/null || echo 0)
      [ -n "$hwm" ] && [ "$hwm" -gt "$peak" ] && peak=$hwm
    done
    sleep 0.1
  done
  wait "$runner" || true
  echo "$peak" > "$work/mem"
  e=$(date +%s.%N)
  ours=$(echo "$e - $s" | bc)
  grep -q "exit=0" "$work/out" || { echo "setup failed: $(cat "$work/out")"; exit 1; }
  [ -f "$work/cache/$rev/web1/$rev" ] || { echo "no marker"; exit 1; }
  echo "run $run: native 7z x -mmt=1 ${native}s, setup acquiring the media ${ours}s, ratio $(echo "scale=2; $ours / $native" | bc), peak working set of setup.exe $(cat "$work/mem") KiB"
done
rm -f "$work/cache/$rev/web1/$rev"
diff -rq "$work/native/web1" "$work/cache/$rev/web1" && echo "tree identical"
rm -rf "$work/native" "$work/cache"
