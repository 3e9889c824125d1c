#!/usr/bin/env bash
# Rescan side by side: a library of N files already merged, rescanned with nothing changed,
# against loading the library alone (`lumivault-cli info`) and `find` over the same tree.
# Goal: the rescan's time beyond loading within 2x find's time. Second figure: merging
# 10,000 new files (checksums read on worker threads).
#
# Usage: bench/rescan/run.sh BUILD_DIR [FILES] [NEW_FILES]
set -euo pipefail
BUILD_DIR=$(realpath "${1:-build}")
FILES=${2:-100000}
NEW_FILES=${3:-10000}
CLI="$BUILD_DIR/bin/lumivault-cli"
[ -x "$CLI" ] || { echo "no $CLI" >&2; exit 1; }

WORK=$(mktemp -d "${TMPDIR:-/tmp}/lumivault-rescan-bench.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
SETTINGS="$WORK/settings"
LIB="$WORK/library"
mkdir -p "$SETTINGS" "$LIB"
export LUMIVAULT_SETTINGS_DIR="$SETTINGS"

# Tiny files with distinct content (so that every file is its own video), 1,000 a folder.
make_files() { # root first count prefix
  python3 - "$@" <<'EOF'
import os, sys
root, first, count, prefix = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
for i in range(first, first + count):
    folder = os.path.join(root, "%s folder %03d" % (prefix, i // 1000))
    if i % 1000 == 0 or i == first:
        os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "%s clip %06d.mp4" % (prefix, i)), "w") as f:
        f.write("video %s %d\n" % (prefix, i))
EOF
}

now_ms() { date +%s%3N; }
# Runs a command 3 times and prints the best wall time in ms.
best_of_3() {
  local best=999999999 t0 t1 d
  for _ in 1 2 3; do
    t0=$(now_ms); "$@" >/dev/null 2>&1; t1=$(now_ms)
    d=$((t1 - t0)); ((d < best)) && best=$d
  done
  echo "$best"
}

echo "making $FILES files..." >&2
make_files "$LIB/old" 0 "$FILES" old
"$CLI" paths add "$LIB" >/dev/null
t0=$(now_ms)
"$CLI" rescan >/dev/null 2>"$WORK/first.err" || { cat "$WORK/first.err" >&2; exit 1; }
t1=$(now_ms)
first_ms=$((t1 - t0))
"$CLI" info | sed 's/^/  /' >&2

find_ms=$(best_of_3 find "$LIB" -type f)
info_ms=$(best_of_3 "$CLI" info)
rescan_ms=$(best_of_3 "$CLI" rescan)
extra_ms=$((rescan_ms - info_ms))
ratio=$(python3 -c "print(f'{max($extra_ms,0)/max($find_ms,1):.2f}')")

echo "rescan of $FILES unchanged files (best of 3):"
echo "  find:              ${find_ms} ms"
echo "  info (load only):  ${info_ms} ms"
echo "  rescan:            ${rescan_ms} ms"
echo "  rescan - load:     ${extra_ms} ms = ${ratio} x find (goal <= 2)"
echo "first merge of $FILES new files: ${first_ms} ms"

make_files "$LIB/new" 0 "$NEW_FILES" new
t0=$(now_ms)
"$CLI" rescan >/dev/null 2>"$WORK/new.err" || { cat "$WORK/new.err" >&2; exit 1; }
t1=$(now_ms)
new_ms=$((t1 - t0))
echo "rescan merging $NEW_FILES new files into $FILES: ${new_ms} ms (load and scan included; $(nproc) cores)"
grep '^rescan:' "$WORK/new.err" | sed 's/^/  /'
python3 -c "import sys; sys.exit(0 if $extra_ms <= 2 * $find_ms else 1)" || { echo "GOAL MISSED" ; exit 1; }
