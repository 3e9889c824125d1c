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

now() { date +%s%N; }
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

# Warm the caches, check the result.
found=$("$CLI" --settings-dir "$SETTINGS" scan | wc -l)
all=$(find "$TREE" -type f | wc -l)
echo "tree: $all files, scan returns $found"

scan_times=()
find_times=()
for ((r = 0; r < RUNS; r++)); do
  t0=$(now); find "$TREE" -type f >/dev/null; t1=$(now)
  "$CLI" --settings-dir "$SETTINGS" scan >/dev/null; t2=$(now)
  find_times+=($(((t1 - t0) / 1000)))
  scan_times+=($(((t2 - t1) / 1000)))
done
f=$(printf '%s\n' "${find_times[@]}" | median)
s=$(printf '%s\n' "${scan_times[@]}" | median)
awk -v f="$f" -v s="$s" 'BEGIN {
  printf "find -type f:          %8.1f ms (median)\n", f / 1000
  printf "lumivault-cli scan:    %8.1f ms (median)\n", s / 1000
  printf "ratio scan/find:       %8.2f (goal <= 1.50)\n", s / f
  exit (s / f <= 1.5 ? 0 : 1)
}'
