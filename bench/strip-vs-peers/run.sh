#!/usr/bin/env bash
# Videostrip of a 10-minute 1080p clip: lumivault-cli generate (logarithmic plan, 13 full-size
# PNG frames) against the ffmpeg tool run once per planned position and ffmpegthumbnailer run
# once per position. Prints wall times and our ratio to each, and checks that every one of our
# frames is the exact planned picture (the one on screen at its position).
#
# Usage: bench/strip-vs-peers/run.sh BUILD_DIR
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

# --- ours -----------------------------------------------------------------------------------
mkdir -p "$WORK/settings"
t0=$(now)
LUMIVAULT_SETTINGS_DIR=$WORK/settings "$CLI" generate --logarithmic "$CLIP" >"$WORK/ours.log" 2>"$WORK/ours.err" || {
    cat "$WORK/ours.err" >&2
    exit 1
}
t1=$(now)
ours=$(elapsed "$t0" "$t1")
mapfile -t POSITIONS < <(sed -n 's/^frame # [0-9]*\/[0-9]* Pos=\([0-9]*\),.*/\1/p' "$WORK/ours.log")
count=${#POSITIONS[@]}
if ((count == 0)); then
    echo "no frames in our log:" >&2
    cat "$WORK/ours.log" "$WORK/ours.err" >&2
    exit 1
fi
mapfile -t OUR_FRAMES < <(find "$WORK/settings/zr_frames" -name 'clip10m.mp4_*.png' | sort)

seconds() { printf '%d.%07d' $(($1 / 10000000)) $(($1 % 10000000)); }

# --- ffmpeg tool, once per position ---------------------------------------------------------
mkdir -p "$WORK/ffmpeg"
t0=$(now)
for i in "${!POSITIONS[@]}"; do
    ffmpeg -v error -y -ss "$(seconds "${POSITIONS[$i]}")" -i "$CLIP" -frames:v 1 "$WORK/ffmpeg/$i.png"
done
t1=$(now)
tool=$(elapsed "$t0" "$t1")

# --- ffmpegthumbnailer, once per position (whole seconds, keyframe seeking) ----------------
mkdir -p "$WORK/thumb"
t0=$(now)
for i in "${!POSITIONS[@]}"; do
    s=$((POSITIONS[$i] / 10000000))
    ffmpegthumbnailer -i "$CLIP" -o "$WORK/thumb/$i.png" -s 0 -t "$(printf '%02d:%02d:%02d' $((s / 3600)) $((s / 60 % 60)) $((s % 60)))" >/dev/null 2>&1
done
t1=$(now)
thumb=$(elapsed "$t0" "$t1")

# --- exactness: each of our frames is closest to picture floor(position * fps) -------------
psnr() { ffmpeg -v info -i "$1" -i "$2" -lavfi "[0][1]psnr" -f null - 2>&1 | sed -n 's/.*average:\([0-9.inf]*\).*/\1/p' | tail -1; }
exact=0
for i in "${!POSITIONS[@]}"; do
    k=$(echo "${POSITIONS[$i]} * $FPS / 10000000" | bc)
    from=$((k > 0 ? k - 1 : 0))
    ffmpeg -v error -y -ss "$(echo "scale=6; $from / $FPS" | bc)" -i "$CLIP" -frames:v 3 "$WORK/ref_${i}_%d.png"
    best=""
    bestScore=-1
    for j in 1 2 3; do
        [[ -f $WORK/ref_${i}_$j.png ]] || continue
        score=$(psnr "${OUR_FRAMES[$i]}" "$WORK/ref_${i}_$j.png")
        [[ $score == inf ]] && score=999
        if (($(echo "$score > $bestScore" | bc -l))); then
            bestScore=$score
            best=$((from + j - 1))
        fi
    done
    if [[ $best == "$k" ]]; then
        exact=$((exact + 1))
    else
        echo "frame $((i + 1)): expected picture $k, closest is $best (PSNR $bestScore)" >&2
    fi
done

printf 'frames planned:            %d\n' "$count"
printf 'lumivault-cli generate:    %6.2f s\n' "$ours"
printf 'ffmpeg -ss per position:   %6.2f s\n' "$tool"
printf 'ffmpegthumbnailer:         %6.2f s\n' "$thumb"
printf 'ratio to ffmpeg tool:      %6.2fx (goal <= 0.50x)\n' "$(echo "$ours / $tool" | bc -l)"
printf 'ratio to ffmpegthumbnailer:%6.2fx\n' "$(echo "$ours / $thumb" | bc -l)"
printf 'exact frames:              %d of %d\n' "$exact" "$count"
[[ $exact == "$count" ]]
