#!/usr/bin/env bash
# Library scan side by side with find: a generated tree of 100,000 files in nested folders
# (30% video names, the rest other files) scanned by `lumivault-cli scan` and listed by
# `find DIR -type f`, in the same run. Reports the medians of interleaved runs and the ratio.
# Usage: bench/scan/run.sh BUILD_DIR [FILES]
set -euo pipefail
BUILD_DIR=$(realpath "${1:-build}")
FILES=${2:-100000}
CLI="$BUILD_DIR/bin/lumivault-cli"
DATA="$BUILD_DIR/bench-data/scan-$FILES"
TREE="$DATA/tree"
SETTINGS="$DATA/settings"
RUNS=${RUNS:-15}

if [ ! -f "$DATA/.complete" ]; then
  rm -rf "$DATA"
  mkdir -p "$TREE" "$SETTINGS"
  echo "generating $FILES files in $TREE ..."
  python3 - "$TREE" "$FILES" <<'PY'
import os, sys
root, total = sys.argv[1], int(sys.argv[2])
video = [".avi", ".mp4", ".MKV", ".wmv"]
other = [".txt", ".jpg", ".nfo", ".srt", ".avi.part", ".png"]
per_folder = 100
n = 0
folder = 0
while n < total:
    a, b, c = folder // 100, (folder // 10) % 10, folder % 10
    d = os.path.join(root, f"d{a:02d}", f"s{b}", f"t{c}")
    os.makedirs(d, exist_ok=True)
    for i in range(min(per_folder, total - n)):
        ext = video[i % 4] if i % 10 < 3 else other[i % 6]
        with open(os.path.join(d, f"file {n:06d}{ext}"), "wb") as f:
            f.write(b"x")
        n += 1
    folder += 1
PY
  touch "$DATA/.complete"
fi
"$CLI" --settings-dir "$SETTINGS" paths list | grep -q . ||
  "$CLI" --settings-dir "$SETTINGS" paths add "$TREE" --include "*.avi; *.mpg; *.mpeg; *.wmv; *.flv; *.mp4; *.mkv"

MEASURE="$(dirname "$0")/../common/measure.py"

# Warm the caches, check the result.
found=$("$CLI" --settings-dir "$SETTINGS" scan | wc -l)
all=$(find "$TREE" -type f | wc -l)
echo "tree: $all files, scan returns $found (load average: $(cut -d' ' -f1 /proc/loadavg))"

# Interleaved rounds; medians of wall-clock and CPU time (user + system).
{
  read -r fw fc _ _
  read -r sw sc _ _
  # For context: find doing the scan's own work (name masks, then a stat for the size).
  read -r ew ec _ _
} < <("$MEASURE" "$RUNS" -- find "$TREE" -type f -- "$CLI" --settings-dir "$SETTINGS" scan \
  -- find "$TREE" -type f \( -iname '*.avi' -o -iname '*.mpg' -o -iname '*.mpeg' \
  -o -iname '*.wmv' -o -iname '*.flv' -o -iname '*.mp4' -o -iname '*.mkv' \) -size +0c)
awk -v fw="$fw" -v fc="$fc" -v sw="$sw" -v sc="$sc" -v ew="$ew" -v ec="$ec" 'BEGIN {
  printf "%-22s %8s %8s\n", "", "wall ms", "cpu ms"
  printf "%-22s %8.1f %8.1f\n", "find -type f", fw, fc
  printf "%-22s %8.1f %8.1f\n", "lumivault-cli scan", sw, sc
  printf "%-22s %8.1f %8.1f   (context: same masks and size test)\n", "find -iname.. -size +0", ew, ec
  printf "ratio scan/find: wall %.2f, cpu %.2f (goal: wall <= 1.50)\n", sw / fw, (fc > 0 ? sc / fc : 0)
  exit (sw / fw <= 1.5 ? 0 : 1)
}'
