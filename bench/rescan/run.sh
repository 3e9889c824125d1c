#!/usr/bin/env bash
# Rescan side by side: a library of N files already merged, rescanned with nothing changed,
# against loading the library alone (`lumivault-cli info`) and `find` over the same tree.
# Goal: the rescan's time beyond loading within 2x find's time. Second figure: merging
# 10,000 new files (checksums read on worker threads).
#
# Times are the best of three runs, as wall-clock and as CPU time (user + system of the
# process): on a busy shared machine the CPU figures are the steadier ones.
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
make_files() { # root count prefix
  python3 - "$@" <<'PY'
import os, sys
root, count, prefix = sys.argv[1], int(sys.argv[2]), sys.argv[3]
for i in range(count):
    folder = os.path.join(root, "%s folder %03d" % (prefix, i // 1000))
    if i % 1000 == 0:
        os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "%s clip %06d.mp4" % (prefix, i)), "w") as f:
        f.write("video %s %d\n" % (prefix, i))
PY
}

# Runs a command RUNS times; prints "wall_ms cpu_ms" of the best run of each.
measure() {
  "$(dirname "$0")/../common/measure.py" "$1" -- "${@:2}" | awk '{printf "%d %d\n", $3, $4}'
}

echo "making $FILES files..." >&2
make_files "$LIB/old" "$FILES" old
"$CLI" paths add "$LIB" >/dev/null
read -r first_wall first_cpu < <(measure 1 "$CLI" rescan)
"$CLI" info | sed 's/^/  /' >&2

read -r find_wall find_cpu < <(measure 3 find "$LIB" -type f)
# For context: find asking each file for its size as well (one stat per file, as the scan must).
read -r stat_wall stat_cpu < <(measure 3 find "$LIB" -type f -size +0c)
read -r info_wall info_cpu < <(measure 3 "$CLI" info)
read -r rescan_wall rescan_cpu < <(measure 3 "$CLI" rescan)
# The rescan's own time (scan and merge, after loading) as the program logs it: the difference
# of two one-second processes above is noisier than the figure itself.
inproc=$(for _ in 1 2 3 4 5; do
  QT_LOGGING_RULES="lumivault.scan.debug=true" "$CLI" rescan 2>&1 >/dev/null |
    sed -n 's/.*rescan of [0-9]* files: \([0-9]*\) ms (scan \([0-9]*\) ms).*/\1 \2/p'
done | sort -n | head -1)
read -r own_ms own_scan_ms <<<"$inproc"

python3 - "$FILES" "$find_wall" "$find_cpu" "$stat_wall" "$stat_cpu" "$info_wall" "$info_cpu" "$rescan_wall" "$rescan_cpu" "$own_ms" "$own_scan_ms" <<'PY'
import sys
n, fw, fc, sw, sc, iw, ic, rw, rc, om, os_ = map(int, sys.argv[1:])
print("rescan of %d unchanged files (best of 3)       wall ms   cpu ms" % n)
print("  find                                      %8d %8d" % (fw, fc))
print("  find -size +0c (a stat per file)         %8d %8d   (context)" % (sw, sc))
print("  info (load only)                          %8d %8d" % (iw, ic))
print("  rescan                                    %8d %8d" % (rw, rc))
print("  rescan - load                             %8d %8d" % (rw - iw, rc - ic))
print("  (rescan - load) / find                    %8.2f %8.2f" % ((rw - iw) / max(fw, 1), (rc - ic) / max(fc, 1)))
print("  rescan after loading, as logged (best of 5): %d ms, of which the scan %d ms" % (om, os_))
print("  logged rescan / find                      %8.2f            goal <= 2" % (om / max(fw, 1)))
print("  logged rescan / find -size +0c            %8.2f            (context)" % (om / max(sw, 1)))
PY
echo "first merge of $FILES new files: ${first_wall} ms wall, ${first_cpu} ms cpu"

make_files "$LIB/new" "$NEW_FILES" new
read -r new_wall new_cpu < <(measure 1 "$CLI" rescan)
echo "rescan merging $NEW_FILES new files into $FILES: ${new_wall} ms wall, ${new_cpu} ms cpu (load and scan included; $(nproc) cores)"
"$CLI" info | head -1 | sed 's/^/  /'
