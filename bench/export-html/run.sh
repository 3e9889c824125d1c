#!/usr/bin/env bash
# HTML export of the 100,000-row synthetic library, side by side with sqlite3 writing the same
# rows as HTML (`.mode html`, the same nine values joined from the two tables). The export's
# own time is `lumivault-cli export-html` less `lumivault-cli info` (loading the library, which
# the window has done long before "Export/Print"). Goals: at most 1 s and at most 2x sqlite3.
# Usage: bench/export-html/run.sh BUILD_DIR   (EXPORT_BENCH_KEEP=DIR keeps the library there)
set -euo pipefail
BUILD_DIR=$(realpath "${1:-build}")
CLI="$BUILD_DIR/bin/lumivault-cli"
FILES=${EXPORT_BENCH_FILES:-100000}
RUNS=${EXPORT_BENCH_RUNS:-5}
command -v sqlite3 >/dev/null || { echo "sqlite3 command-line tool missing"; exit 1; }
if [ -n "${EXPORT_BENCH_KEEP:-}" ]; then
    WORK=$EXPORT_BENCH_KEEP
    mkdir -p "$WORK"
else
    WORK=$(mktemp -d)
    trap 'rm -rf "$WORK"' EXIT
fi
DB="$WORK/Lumivault.db"
[ -s "$DB" ] || "$CLI" --settings-dir "$WORK" dev-make-library --files "$FILES" --videos "$FILES" --frames 0 >/dev/null
cat "$DB" > /dev/null

SQL=".mode html
SELECT f.Filename, f.Size, d.rating, d.VideoWidth || 'x' || d.VideoHeight, d.VideoLength,
 f.File_Modified, f.Path, d.keywords, d.URL
 FROM video_files f LEFT JOIN video_details d ON d.CheckSum = f.CheckSum ORDER BY f.ID;"
printf '%s\n' "$SQL" > "$WORK/export.sql"
cat > "$WORK/sqlite-html.sh" <<SH
#!/bin/sh
exec sqlite3 "$DB" < "$WORK/export.sql" > "$WORK/sqlite.html"
SH
chmod +x "$WORK/sqlite-html.sh"

# best wall and CPU of each command (milliseconds)
read -r -d '' results < <("$(dirname "$0")/../common/measure.py" "$RUNS" \
    -- "$WORK/sqlite-html.sh" \
    -- "$CLI" --settings-dir "$WORK" info \
    -- "$CLI" --settings-dir "$WORK" export-html --no-tags "$WORK/export.html" && printf '\0') || true
sq=$(echo "$results" | sed -n 1p | awk '{print $3, $4}')
info=$(echo "$results" | sed -n 2p | awk '{print $3, $4}')
exp=$(echo "$results" | sed -n 3p | awk '{print $3, $4}')
read -r sq_wall sq_cpu <<<"$sq"
read -r info_wall info_cpu <<<"$info"
read -r exp_wall exp_cpu <<<"$exp"
rows=$(grep -c '^<tr>' "$WORK/export.html")
own_wall=$(awk -v a="$exp_wall" -v b="$info_wall" 'BEGIN {printf "%.0f", a - b}')
own_cpu=$(awk -v a="$exp_cpu" -v b="$info_cpu" 'BEGIN {printf "%.0f", a - b}')
echo "sqlite3 .mode html: ${sq_wall} ms wall, ${sq_cpu} ms CPU ($(stat -c %s "$WORK/sqlite.html") bytes)"
echo "lumivault-cli info (load): ${info_wall} ms wall, ${info_cpu} ms CPU"
echo "lumivault-cli export-html: ${exp_wall} ms wall, ${exp_cpu} ms CPU ($((rows - 1)) rows, $(stat -c %s "$WORK/export.html") bytes)"
ratio=$(awk -v a="$own_wall" -v b="$sq_wall" 'BEGIN {printf "%.2f", a / b}')
ratio_cpu=$(awk -v a="$own_cpu" -v b="$sq_cpu" 'BEGIN {printf "%.2f", a / b}')
echo "export-html: the export's own time ${own_wall} ms wall / ${own_cpu} ms CPU; ratio to sqlite3 ${ratio}x wall, ${ratio_cpu}x CPU (goals: <= 1000 ms, <= 2x)"
