#!/usr/bin/env bash
# Library scan side by side with find: a generated tree of 100,000 files in nested folders
# (30% video names, the rest other files) scanned by `lumivault-cli scan` and listed by
# `find DIR -type f`, in the same run. Reports the median of several runs and the ratio.
# Usage: bench/scan/run.sh BUILD_DIR [FILES]
set -euo pipefail
BUILD_DIR=$(realpath "${1:-build}")
FILES=${2:-100000}
CLI="$BUILD_DIR/bin/lumivault-cli"
DATA="$BUILD_DIR/bench-data/scan-$FILES"
TREE="$DATA/tree"
SETTINGS="$DATA/settings"
RUNS=${RUNS:-7}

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

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
# Runs a command RUNS times; prints "wall_ms cpu_ms" medians (cpu = user + system).
measure() {
  local walls=() cpus=() out
  for ((r = 0; r < RUNS; r++)); do
    /usr/bin/time -o "$DATA/time.txt" -f "%e %U %S" "$@" >/dev/null 2>&1
    out=$(tail -1 "$DATA/time.txt")
    walls+=($(awk '{printf "%d", $1 * 1000}' <<<"$out"))
    cpus+=($(awk '{printf "%d", ($2 + $3) * 1000}' <<<"$out"))
  done
  echo "$(printf '%s\n' "${walls[@]}" | median) $(printf '%s\n' "${cpus[@]}" | median)"
}

# Warm the caches, check the result.
found=$("$CLI" --settings-dir "$SETTINGS" scan | wc -l)
all=$(find "$TREE" -type f | wc -l)
echo "tree: $all files, scan returns $found (load average: $(cut -d' ' -f1 /proc/loadavg))"

read -r fw fc < <(measure find "$TREE" -type f)
read -r sw sc < <(measure "$CLI" --settings-dir "$SETTINGS" scan)
# For context: find doing the scan's own work (name masks, then a stat for the size).
read -r ew ec < <(measure find "$TREE" -type f \( -iname '*.avi' -o -iname '*.mpg' -o -iname '*.mpeg' \
  -o -iname '*.wmv' -o -iname '*.flv' -o -iname '*.mp4' -o -iname '*.mkv' \) -size +0c)
awk -v fw="$fw" -v fc="$fc" -v sw="$sw" -v sc="$sc" -v ew="$ew" -v ec="$ec" 'BEGIN {
  printf "%-22s %8s %8s\n", "", "wall ms", "cpu ms"
  printf "%-22s %8d %8d\n", "find -type f", fw, fc
  printf "%-22s %8d %8d\n", "lumivault-cli scan", sw, sc
  printf "%-22s %8d %8d   (context: same masks and size test)\n", "find -iname.. -size +0", ew, ec
  printf "ratio scan/find: wall %.2f, cpu %.2f (goal: wall <= 1.50)\n", sw / fw, (fc > 0 ? sc / fc : 0)
  exit (sw / fw <= 1.5 ? 0 : 1)
}'
