#!/usr/bin/env bash
# Extraction figures of zim.lib under Wine (not a test):
#   tools/zim_bench.sh memory   peak working set extracting a 1 GB solid archive
#   tools/zim_bench.sh speed    shared workload W (LZMA2 -mx=5) against native 7z x -mmt=1
# Work files go to ${ZIM_BENCH_DIR:-/tmp/zim_bench}. Needs build/w32 (zimtool.exe, zim.lib).
# ZIM_BENCH_BASELINE=<folder holding an older zimtool.exe and zim.lib> adds that build to every
# speed run, so before/after figures come from the same run.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
work=${ZIM_BENCH_DIR:-/tmp/zim_bench}
mkdir -p "$work"
source "$top/scripts/wine-env"
bench_start >/dev/null 2>&1
tool="$top/build/w32/bin/zimtool.exe"

case "${1:-}" in
memory)
  if [ ! -f "$work/big.7z" ]; then
    rm -rf "$work/big"; mkdir -p "$work/big"
    python3 - "$work/big" <<'PY'
import base64, os, random, sys
rnd = random.Random(7)
out = sys.argv[1]
for i in range(64):  # 64 x 16 MiB = 1 GiB: half random, half base64 text
    with open(os.path.join(out, "part%02d.bin" % i), "wb") as f:
        if i % 2:
            f.write(rnd.randbytes(16 << 20))
        else:
            f.write(base64.b64encode(rnd.randbytes(12 << 20)))
PY
    (cd "$work/big" && 7z a -bso0 -bsp0 -t7z -m0=LZMA2 -mx=5 -ms=on "$work/big.7z" .)
  fi
  7z l -slt "$work/big.7z" | grep -m1 -E "^Method"
  rm -rf "$work/big_out"
  /usr/bin/time -f "wall %e s" wine "$tool" x "Z:$work/big.7z" "Z:$work/big_out"
  diff -rq "$work/big" "$work/big_out" && echo "tree identical"
  rm -rf "$work/big_out"
  ;;
speed)
  if [ ! -f "$work/W.7z" ]; then
    rm -rf "$work/W"
    python3 /work/shared/bench/gen_workload.py "$work/W" >/dev/null
    (cd "$work/W" && 7z a -bso0 -bsp0 -t7z -mx=5 "$work/W.7z" .)
  fi
  for run in 1 2 3; do
    rm -rf "$work/W_native" "$work/W_zim"
    s=$(date +%s.%N); 7z x -bso0 -bsp0 -mmt=1 -o"$work/W_native" "$work/W.7z"; e=$(date +%s.%N)
    native=$(echo "$e - $s" | bc)
    s=$(date +%s.%N); wine "$tool" x "Z:$work/W.7z" "Z:$work/W_zim" >/dev/null; e=$(date +%s.%N)
    zim=$(echo "$e - $s" | bc)
    line="run $run: native 7z x -mmt=1 ${native}s, zim.lib under Wine ${zim}s, speed ratio $(echo "scale=2; $native / $zim" | bc)"
    if [ -n "${ZIM_BENCH_BASELINE:-}" ]; then
      rm -rf "$work/W_zim"
      s=$(date +%s.%N); wine "$ZIM_BENCH_BASELINE/zimtool.exe" x "Z:$work/W.7z" "Z:$work/W_zim" >/dev/null; e=$(date +%s.%N)
      base=$(echo "$e - $s" | bc)
      line="$line; baseline ${base}s, ratio $(echo "scale=2; $native / $base" | bc)"
    fi
    echo "$line"
  done
  wine "$tool" x "Z:$work/W.7z" "Z:$work/W_zim2" | tr -d '\r'
  diff -rq "$work/W_native" "$work/W_zim2" && echo "tree identical"
  rm -rf "$work/W_native" "$work/W_zim" "$work/W_zim2"
  ;;
*)
  echo "usage: $0 memory|speed" >&2; exit 2 ;;
esac
