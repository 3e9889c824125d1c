#!/usr/bin/env bash
# Our generation batch against the way the popular web media organisers take frames (the
# ffmpeg tool once per (file, position), -ss before -i, <cores> at once through xargs -P),
# and against itself: one file at a time vs several, grab workers vs decoding in the
# program's own process on one core.
#
# COUNT clips (default 40) of 60 s 1280x720 H.264 with a 2-s GOP, each its own picture (a hue
# of its own), 13 full-size PNG frames each (--frames 13; the same 13 positions for the
# peer). Runs, one after another on the same clips:
#   ours N=cores   generate --jobs <cores>            (grab workers, the default)
#   ours N=1       generate --jobs 1                  (one file at a time, as before: two
#                                                     FFmpeg engines on it, so N=1 already
#                                                     decodes two positions at once)
#   peer           xargs -P <cores> ffmpeg -ss POS -i FILE -frames:v 1 OUT.png
#   one core       taskset -c 0: generate --jobs 1, with workers and with --in-process
# Prints wall times, the load average before each run, and the ratios with their goals.
#
# Usage: bench/batch-vs-peers/run.sh BUILD_DIR
# The clips are made once and kept in $LUMIVAULT_BENCH_CACHE/batch-vs-peers (default
# /tmp/lumivault-bench/batch-vs-peers).
set -euo pipefail
# shellcheck source=../common/peer-ffmpeg.sh
source "$(dirname "$0")/../common/peer-ffmpeg.sh"

BUILD=${1:?usage: run.sh BUILD_DIR}
CLI=$(cd "$BUILD" && pwd)/bin/lumivault-cli
CACHE=${LUMIVAULT_BENCH_CACHE:-/tmp/lumivault-bench}/batch-vs-peers
COUNT=${COUNT:-40}
CORES=$(nproc)
FPS=25
FRAMES=13
mkdir -p "$CACHE"

made=0
t0=$(date +%s)
FILES=()
for i in $(seq -w 1 "$COUNT"); do
    clip=$CACHE/clip$i.mp4
    if [[ ! -f $clip ]]; then
        ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc2=size=1280x720:rate=$FPS:duration=60" \
            -vf "hue=h=$((10#$i * 9))" -c:v libx264 -preset ultrafast -pix_fmt yuv420p \
            -g $((FPS * 2)) -keyint_min $((FPS * 2)) -sc_threshold 0 "$CACHE/part.mp4"
        mv "$CACHE/part.mp4" "$clip"
        made=$((made + 1))
    fi
    FILES+=("$clip")
done
((made > 0)) && echo "made $made clips in $(($(date +%s) - t0)) s (once)" >&2
cat "${FILES[@]}" >/dev/null # every run reads them from the page cache

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
now() { date +%s.%N; }
load() { cut -d' ' -f1 /proc/loadavg; }
LOADS=()

run_ours() { # name, prefix command ("" or "taskset -c 0"), extra options...
    local name=$1 prefix=$2
    shift 2
    mkdir -p "$WORK/$name"
    local t0 t1
    t0=$(now)
    # shellcheck disable=SC2086
    LUMIVAULT_SETTINGS_DIR=$WORK/$name $prefix "$CLI" generate --frames $FRAMES "$@" "${FILES[@]}" \
        >"$WORK/$name.log" 2>"$WORK/$name.err" || {
        cat "$WORK/$name.err" >&2
        exit 1
    }
    t1=$(now)
    echo "$(echo "$t1 - $t0" | bc -l) $(find "$WORK/$name/zr_frames" -name '*.png' | wc -l)"
}

# (run_ours runs in a subshell: the load is noted here.)
LOADS+=("N=$CORES $(load)")
read -r many manyFrames < <(run_ours many "" --jobs "$CORES")
LOADS+=("N=1 $(load)")
read -r one oneFrames < <(run_ours one "" --jobs 1)

# The peer at our planned positions (every clip has the same length, so the first file's).
mapfile -t POSITIONS < <(peer_positions "$WORK/one.log")
((${#POSITIONS[@]} == FRAMES)) || {
    echo "expected $FRAMES positions in our log, found ${#POSITIONS[@]}" >&2
    exit 1
}
peer_jobs "$WORK/peer" "${FILES[@]}"
LOADS+=("peer $(load)")
t0=$(now)
peer_frames "$WORK/peer" "$CORES"
t1=$(now)
peer=$(echo "$t1 - $t0" | bc -l)
peerFrames=$(find "$WORK/peer" -name '*.png' | wc -l)

LOADS+=("one-core-workers $(load)")
read -r coreWorkers coreWorkersFrames < <(run_ours core-workers "taskset -c 0" --jobs 1)
LOADS+=("one-core-in-process $(load)")
read -r coreLocal coreLocalFrames < <(run_ours core-inprocess "taskset -c 0" --jobs 1 --in-process)

printf 'clips: %d x 60 s 1280x720 H.264 (2-s GOP), %d full-size PNG frames each, cores: %d\n' "$COUNT" "$FRAMES" "$CORES"
printf 'load average (1 min) before each run: %s\n' "$(IFS=,; echo "${LOADS[*]}")"
printf '%-48s %8.2f s  %5d frames\n' "ours, N=$CORES (--jobs $CORES, grab workers)" "$many" "$manyFrames"
printf '%-48s %8.2f s  %5d frames\n' "ours, N=1 (--jobs 1, grab workers)" "$one" "$oneFrames"
printf '%-48s %8.2f s  %5d frames\n' "ffmpeg per (file, position), xargs -P $CORES" "$peer" "$peerFrames"
printf '%-48s %8.2f s  %5d frames\n' "one core: ours N=1, grab workers" "$coreWorkers" "$coreWorkersFrames"
printf '%-48s %8.2f s  %5d frames\n' "one core: ours N=1, --in-process" "$coreLocal" "$coreLocalFrames"
printf 'ours N=%d / peer:             %.2fx (goal <= 0.4x)\n' "$CORES" "$(echo "$many / $peer" | bc -l)"
printf 'speed-up N=%d over N=1:       %.2fx (goal >= 1.7x on 2 cores)\n' "$CORES" "$(echo "$one / $many" | bc -l)"
# --jobs 1 already decodes two positions of the one file at once (two engines), so it uses
# both cores too and is no one-decoder baseline; the batch on one core is.
printf 'speed-up N=%d over one core:  %.2fx (the speed-up from the cores)\n' "$CORES" "$(echo "$coreWorkers / $many" | bc -l)"
printf 'one core, workers / in-process: %.2fx (goal <= 1.1x)\n' "$(echo "$coreWorkers / $coreLocal" | bc -l)"
