#!/usr/bin/env bash
# Fast strips on the strip benchmark's 10-minute 1080p clip (keyframe every 10 s), side by side
# in one run: lumivault-cli generate --fast against our exact mode and against
# ffmpegthumbnailer run once per planned position. Prints wall times, the ratios, and the
# largest distance between a planned position and the keyframe taken (read from the frame
# names, which carry the keyframe's own position).
#
# Usage: bench/fast-strips/run.sh BUILD_DIR
# The clip is made once and kept in $LUMIVAULT_BENCH_CACHE (default /tmp/lumivault-bench).
set -euo pipefail

BUILD=${1:?usage: run.sh BUILD_DIR}
CLI=$(cd "$BUILD" && pwd)/bin/lumivault-cli
# shellcheck source=../common/clip10m.sh
source "$(dirname "$0")/../common/clip10m.sh"

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
now() { date +%s.%N; }
elapsed() { echo "$2 - $1" | bc -l; }

run_ours() { # name, extra options
    mkdir -p "$WORK/$1"
    local t0 t1
    t0=$(now)
    LUMIVAULT_SETTINGS_DIR=$WORK/$1 "$CLI" generate --logarithmic $2 "$CLIP" >"$WORK/$1.log" 2>"$WORK/$1.err" || {
        cat "$WORK/$1.err" >&2
        exit 1
    }
    t1=$(now)
    elapsed "$t0" "$t1"
}

exact=$(run_ours exact "")
fast=$(run_ours fast "--fast")
# The same without grab worker processes (their start and the pictures' trip through a pipe).
inproc=$(run_ours inproc "--fast --in-process")
mapfile -t POSITIONS < <(sed -n 's/^frame # [0-9]*\/[0-9]* Pos=\([0-9]*\),.*/\1/p' "$WORK/fast.log")
grep -q '^fast mode: nearest keyframes' "$WORK/fast.log" || { echo "fast mode was not used:" >&2; cat "$WORK/fast.log" >&2; exit 1; }

mkdir -p "$WORK/thumb"
t0=$(now)
for i in "${!POSITIONS[@]}"; do
    s=$((POSITIONS[$i] / 10000000))
    ffmpegthumbnailer -i "$CLIP" -o "$WORK/thumb/$i.png" -s 0 -t "$(printf '%02d:%02d:%02d' $((s / 3600)) $((s / 60 % 60)) $((s % 60)))" >/dev/null 2>&1
done
t1=$(now)
thumb=$(elapsed "$t0" "$t1")

# Frame names end in "_pSECONDS,FRACTION.png" (the keyframe's own position).
mapfile -t TAKEN < <(find "$WORK/fast/zr_frames" -name 'clip10m.mp4_*.png' -printf '%f\n' |
    sed -n 's/.*_p\([0-9]*\),\([0-9]*\)\.png$/\1.\2/p' | sort -n)
worst=0
for p in "${POSITIONS[@]}"; do
    planned=$(echo "scale=7; $p / 10000000" | bc)
    best=""
    for t in "${TAKEN[@]}"; do
        d=$(echo "d = $t - $planned; if (d < 0) d = -d; d" | bc)
        if [[ -z $best ]] || (($(echo "$d < $best" | bc))); then best=$d; fi
    done
    if (($(echo "$best > $worst" | bc))); then worst=$best; fi
done

printf 'planned positions: %d, fast frames written: %d (positions sharing a keyframe give one)\n' "${#POSITIONS[@]}" "${#TAKEN[@]}"
printf 'ours, exact:            %6.2f s\n' "$exact"
printf 'ours, fast:             %6.2f s\n' "$fast"
printf 'ours, fast, in-process: %6.2f s\n' "$inproc"
printf 'ffmpegthumbnailer x%-3d  %6.2f s\n' "${#POSITIONS[@]}" "$thumb"
printf 'fast / ffmpegthumbnailer: %.3f (goal at most 0.3)\n' "$(echo "$fast / $thumb" | bc -l)"
printf 'exact / fast:             %.1f (goal at least 5)\n' "$(echo "$exact / $fast" | bc -l)"
printf 'fast in-process / ffmpegthumbnailer: %.3f\n' "$(echo "$inproc / $thumb" | bc -l)"
printf 'largest distance between a planned position and the keyframe taken: %.3f s\n' "$worst"
