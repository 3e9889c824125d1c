#!/usr/bin/env bash
# Library load: opening and loading a synthetic library of 100,000 files, 100,000 videos and
# 50,000 user frames as start-up does, side by side with the floor of reading the same rows
# with the sqlite3 command-line tool. Goals: load within 2x the floor, peak RSS <= 400 MB.
# Usage: run.sh BUILD_DIR   (LIBRARY_BENCH_KEEP=DIR reuses/keeps a generated library there)
set -euo pipefail
BUILD_DIR=$(realpath "${1:-build}")
CLI="$BUILD_DIR/bin/lumivault-cli"
FILES=${LIBRARY_BENCH_FILES:-100000}
FRAMES=${LIBRARY_BENCH_FRAMES:-50000}
RUNS=${LIBRARY_BENCH_RUNS:-3}
command -v sqlite3 >/dev/null || { echo "sqlite3 command-line tool missing"; exit 1; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time missing"; exit 1; }

if [ -n "${LIBRARY_BENCH_KEEP:-}" ]; then
    WORK=$LIBRARY_BENCH_KEEP
    mkdir -p "$WORK"
else
    WORK=$(mktemp -d)
    trap 'rm -rf "$WORK"' EXIT
fi
DB="$WORK/Lumivault.db"
if [ ! -s "$DB" ]; then
    "$CLI" --settings-dir "$WORK" dev-make-library --files "$FILES" --videos "$FILES" --frames "$FRAMES"
fi
cat "$DB" > /dev/null # both sides read from the page cache

SQL="SELECT ID, Filename, Path, Size, File_Modified, CheckSum, Processed FROM video_files ORDER BY ID;
SELECT CheckSum, VideoLength, VideoWidth, VideoHeight, Title, Year, Performers, URL, rating, starred,
 keywords, summary, html FROM video_details ORDER BY ID;
SELECT type, filename, position, date_added, comments, rating FROM video_snapshots ORDER BY ID;"

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
floor_ms=(); ready_ms=(); wall_ms=(); rss_kb=()
for i in $(seq "$RUNS"); do
    t=$( { /usr/bin/time -f "%e" sqlite3 "$DB" "$SQL" > /dev/null; } 2>&1 | tail -1)
    floor_ms+=("$(awk -v s="$t" 'BEGIN {printf "%d", s * 1000}')")
    out=$( { /usr/bin/time -f "wall %e" "$CLI" --settings-dir "$WORK" dev-load-library; } 2>&1)
    ready_ms+=("$(echo "$out" | awk '/^ready_ms/ {print $2}')")
    rss_kb+=("$(echo "$out" | awk '/^peak_rss_kb/ {print $2}')")
    wall_ms+=("$(echo "$out" | awk '/^wall/ {printf "%d", $2 * 1000}')")
    echo "run $i: floor ${floor_ms[-1]} ms, ready ${ready_ms[-1]} ms (process ${wall_ms[-1]} ms), peak RSS $((${rss_kb[-1]} / 1024)) MB"
done
F=$(printf '%s\n' "${floor_ms[@]}" | median)
R=$(printf '%s\n' "${ready_ms[@]}" | median)
W=$(printf '%s\n' "${wall_ms[@]}" | median)
M=$(printf '%s\n' "${rss_kb[@]}" | sort -n | tail -1)
RATIO=$(awk -v r="$R" -v f="$F" 'BEGIN {printf "%.2f", r / f}')
echo "library-load: floor (sqlite3) ${F} ms, open+load to ready ${R} ms (whole process ${W} ms), ratio ${RATIO}x (goal <= 2), peak RSS $((M / 1024)) MB (goal <= 400)"
awk -v r="$RATIO" -v m="$M" 'BEGIN {exit !(r <= 2 && m <= 400 * 1024)}' || { echo "library-load: goal missed"; exit 1; }
