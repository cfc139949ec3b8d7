#!/usr/bin/env bash
# Install figures of the Windows Installer driver under Wine (not a test): a per-user package
# of the shared workload W installed through msibench.exe (the engine's driver, as "Apply
# Changes" runs it) and through `msiexec /i ... /qn`, alternately in one run, each removed again
# untimed; then the time of the fix-ups alone. MSI_BENCH_RUNS sets the number of pairs (3). Work files go to ${MSI_BENCH_DIR:-/tmp/msi_bench}. Needs build/w32 (msibench.exe).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
work=${MSI_BENCH_DIR:-/tmp/msi_bench}
runs=${MSI_BENCH_RUNS:-3}
code="{B3A5C0DE-0000-4000-8000-000000000057}"
mkdir -p "$work"
source "$top/scripts/wine-env"
bench_start >/dev/null 2>&1
trap bench_stop EXIT
tool="$top/build/w32/bin/msibench.exe"

if [ ! -f "$work/W.msi" ]; then
  [ -d "$work/W" ] || python3 /work/shared/bench/gen_workload.py "$work/W" >/dev/null
  (cd "$work" && find W -type f | sort |
     wixl-heat -p W/ --component-group Files --var var.SourceDir --directory-ref INSTALLDIR \
       > files.wxs)
  cat > "$work/main.wxs" <<WXS
<?xml version="1.0" encoding="utf-8"?>
<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">
  <Product Id="$code" Name="Workload W" Language="1033" Version="1.0.0"
           Manufacturer="Bench" UpgradeCode="{B3A5C0DE-0000-4000-8000-000000000058}">
    <Package InstallerVersion="200" Compressed="yes" InstallScope="perUser" />
    <Media Id="1" Cabinet="w.cab" EmbedCab="yes" />
    <Directory Id="TARGETDIR" Name="SourceDir">
      <Directory Id="LocalAppDataFolder">
        <Directory Id="INSTALLDIR" Name="WorkloadW" />
      </Directory>
    </Directory>
    <Feature Id="Main" Level="1"><ComponentGroupRef Id="Files" /></Feature>
  </Product>
</Wix>
WXS
  (cd "$work" && wixl -D SourceDir=W -o W.msi main.wxs files.wxs)
  # Compressed file attribute: Wine reads the embedded cabinet only then under Word Count 8.
  msibuild "$work/W.msi" -q "UPDATE \`File\` SET \`Attributes\` = 16384"
fi
target=$(winepath -u "$(wine cmd /c echo %LOCALAPPDATA% 2>/dev/null | tr -d '\r')")/WorkloadW
count() { find "$target" -type f 2>/dev/null | wc -l; }

now() { date +%s.%N; }
ours() {
  cp "$work/W.msi" "$work/ours.msi"
  sync
  local s e; s=$(now); wine "$tool" install "Z:$work/ours.msi" "$code" >/dev/null; e=$(now)
  ours=$(echo "$e - $s" | bc); ours_files=$(count)
  wine msiexec /x "$code" /qn >/dev/null 2>&1 || true
}
peer() {
  cp "$work/W.msi" "$work/peer.msi"
  sync
  local s e; s=$(now); wine msiexec /i "Z:$work/peer.msi" /qn >/dev/null 2>&1; e=$(now)
  peer=$(echo "$e - $s" | bc); peer_files=$(count)
  wine msiexec /x "$code" /qn >/dev/null 2>&1 || true
}
ratios=()
for run in $(seq "$runs"); do
  # Each goes first every other run: the first of a pair pays for the removal before it.
  if [ $((run % 2)) -eq 1 ]; then ours; peer; else peer; ours; fi
  ratio=$(echo "scale=2; $ours / $peer" | bc)
  ratios+=("$ratio")
  echo "run $run: driver ${ours}s, msiexec /qn ${peer}s, ratio $ratio (files installed: $ours_files, $peer_files)"
done
echo "median ratio: $(printf '%s\n' "${ratios[@]}" | sort -n | sed -n "$(( (runs + 1) / 2 ))p")"
cp "$work/W.msi" "$work/ours.msi"
wine "$tool" fixups "Z:$work/ours.msi" | tr -d '\r'
