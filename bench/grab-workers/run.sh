#!/usr/bin/env bash
# A generation batch with grab workers against the same batch decoded in the program's own
# process (lumivault-cli generate vs generate --in-process), and against the ffmpeg tool run
# once per (file, position) with -ss before -i through xargs -P <cores>. COUNT clips of 60 s
# 720p H.264 (2 s GOP), 13 full-size PNG frames each (--frames 13: the logarithmic plan gives
# a 60-s clip 3). Files run one after another (two grabbing engines per file, as in-process).
# Prints wall times and the ratios.
#
# Usage: bench/grab-workers/run.sh BUILD_DIR      (COUNT=40 by default)
# The clip is made once and kept in $LUMIVAULT_BENCH_CACHE (default /tmp/lumivault-bench).
set -euo pipefail
# shellcheck source=../common/peer-ffmpeg.sh
source "$(dirname "$0")/../common/peer-ffmpeg.sh"

BUILD=${1:?usage: run.sh BUILD_DIR}
CLI=$(cd "$BUILD" && pwd)/bin/lumivault-cli
CACHE=${LUMIVAULT_BENCH_CACHE:-/tmp/lumivault-bench}
COUNT=${COUNT:-40}
CORES=$(nproc)
FPS=25
CLIP=$CACHE/clip60s720p.mp4
mkdir -p "$CACHE"
if [[ ! -f $CLIP ]]; then
    echo "making the 60-second 1280x720 clip (once) ..." >&2
    ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc2=size=1280x720:rate=$FPS:duration=60" \
        -c:v libx264 -preset veryfast -pix_fmt yuv420p -g $((FPS * 2)) -keyint_min $((FPS * 2)) -sc_threshold 0 \
        "$CACHE/clip60s720p.part.mp4"
    mv "$CACHE/clip60s720p.part.mp4" "$CLIP"
fi

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$WORK/clips"
FILES=()
for i in $(seq -w 1 "$COUNT"); do
    cp "$CLIP" "$WORK/clips/clip$i.mp4" # own copies: no file shares another's page cache
    FILES+=("$WORK/clips/clip$i.mp4")
done
cat "${FILES[@]}" >/dev/null
now() { date +%s.%N; }
elapsed() { echo "$2 - $1" | bc -l; }

run_ours() { # name, extra options...
    local name=$1
    shift
    mkdir -p "$WORK/$name"
    local t0 t1
    t0=$(now)
    LUMIVAULT_SETTINGS_DIR=$WORK/$name "$CLI" generate --frames 13 "$@" "${FILES[@]}" >"$WORK/$name.log" \
        2>"$WORK/$name.err" || {
        cat "$WORK/$name.err" >&2
        exit 1
    }
    t1=$(now)
    local frames
    frames=$(find "$WORK/$name/zr_frames" -name '*.png' | wc -l)
    echo "$(elapsed "$t0" "$t1") $frames"
}

read -r workers workerFrames < <(run_ours workers)
read -r inproc inprocFrames < <(run_ours inprocess --in-process)

# The peer: the ffmpeg tool once per (file, position), our planned positions, CORES at once.
# (The first file's planned positions; every clip is the same.)
mapfile -t POSITIONS < <(peer_positions "$WORK/workers.log")
if ((${#POSITIONS[@]} == 0)); then
    echo "no positions in our log" >&2
    exit 1
fi
peer_jobs "$WORK/peer" "${FILES[@]}"
t0=$(now)
peer_frames "$WORK/peer" "$CORES"
t1=$(now)
peer=$(elapsed "$t0" "$t1")
peerFrames=$(find "$WORK/peer" -name '*.png' | wc -l)

printf 'clips: %d x 60 s 720p, %d frames each, cores: %d\n' "$COUNT" "${#POSITIONS[@]}" "$CORES"
printf 'workers (default):      %7.2f s  %d frames\n' "$workers" "$workerFrames"
printf 'in-process (--in-process): %4.2f s  %d frames\n' "$inproc" "$inprocFrames"
printf 'ffmpeg per position, xargs -P %d: %.2f s  %d frames\n' "$CORES" "$peer" "$peerFrames"
printf 'cost of isolation (workers / in-process): %.2fx\n' "$(echo "$workers / $inproc" | bc -l)"
printf 'ours (workers) / ffmpeg per position:      %.2fx\n' "$(echo "$workers / $peer" | bc -l)"
