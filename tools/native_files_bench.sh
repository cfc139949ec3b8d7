#!/usr/bin/env bash
# Native "Install Files" under Wine against xcopy of the same tree under Wine (not a test):
#   tools/native_files_bench.sh [runs]
# Installs workload W (/work/shared/bench) from a payload whose InstallFileTable lists every
# file, side by side with `wine cmd /c xcopy /e /i /q` in each run, and reports the time ratio.
# Then the engine's peak working set for 200, 2,000 and 20,000 files, to show that it does not
# grow with the file count. Work files go to ${FILES_BENCH_DIR:-/tmp/files_bench}. Needs
# build/w32 (native_install_bench.exe); BENCH_DISPLAY as for the tests.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-3}
work=${FILES_BENCH_DIR:-/tmp/files_bench}
bin="$top/build/w32/bin"
[ -x "$bin/native_install_bench.exe" ] || { echo "build/w32 first (scripts/build w32)" >&2; exit 1; }
mkdir -p "$work"
source "$top/scripts/wine-env"
bench_start >/dev/null 2>&1
win() { echo "Z:$1" | tr / '\\'; }

# Payload listing every file of a tree: one group, each file with its folder as subfolder.
payload() {  # tree out
  python3 - "$top" "$1" "$2" <<'PY'
import os, sys
top, tree, out = sys.argv[1:]
sys.path.insert(0, os.path.join(top, "tools"))
import mkpayload
table = ["00000001", "NEWHEADER"]
for folder, dirs, files in sorted(os.walk(tree)):
    dirs.sort()
    rel = os.path.relpath(folder, tree)
    rel = "" if rel == "." else rel.replace("/", "\\")
    for f in sorted(files):
        table += [(rel + "\\" + f) if rel else f, rel]
open(out, "wb").write(mkpayload.build_payload({"install_files": table}))
PY
}

# A tree of n files of 1 KiB in folders of 100.
small_tree() {  # folder n
  python3 - "$1" "$2" <<'PY'
import os, sys
out, n = sys.argv[1], int(sys.argv[2])
for i in range(n):
    d = os.path.join(out, "d%03d" % (i // 100))
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, "f%05d.txt" % i), "wb") as f:
        f.write(bytes([65 + i % 26]) * 1024)
PY
}

[ -d "$work/W" ] || python3 /work/shared/bench/gen_workload.py "$work/W" >/dev/null
[ -f "$work/W.payload" ] || payload "$work/W" "$work/W.payload"
echo "workload W: $(find "$work/W" -type f | wc -l) files, $(du -sb "$work/W" | cut -f1) bytes"

for run in $(seq "$runs"); do
  rm -rf "$work/W_xcopy" "$work/W_native" "$work/bench_cache"
  s=$(date +%s.%N); wine cmd /c xcopy /e /i /q "$(win "$work/W")" "$(win "$work/W_xcopy")" >/dev/null; e=$(date +%s.%N)
  xcopy=$(echo "$e - $s" | bc)
  s=$(date +%s.%N)
  out=$(wine "$bin/native_install_bench.exe" "$(win "$work/W.payload")" "$(win "$work/W")" "$(win "$work/W_native")" | tr -d '\r')
  e=$(date +%s.%N)
  native=$(echo "$e - $s" | bc)
  echo "run $run: xcopy ${xcopy}s, native Install Files ${native}s, ratio $(echo "scale=2; $native / $xcopy" | bc) ($out)"
done
diff -rq "$work/W" "$work/W_native" && echo "installed tree identical to W"

for n in 200 2000 20000; do
  tree="$work/small_$n"
  [ -d "$tree" ] || small_tree "$tree" "$n"
  [ -f "$tree.payload" ] || payload "$tree" "$tree.payload"
  rm -rf "$work/small_out" "$work/bench_cache"
  out=$(wine "$bin/native_install_bench.exe" "$(win "$tree.payload")" "$(win "$tree")" "$(win "$work/small_out")" | tr -d '\r')
  echo "$n files of 1 KiB: $out"
done
rm -rf "$work/W_xcopy" "$work/W_native" "$work/small_out" "$work/bench_cache"
