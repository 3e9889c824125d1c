#!/bin/sh
# Ten exact grabs from a 60-s 1280x720 H.264 clip (a keyframe every 10 s), side by side with
# ffmpeg seeking per position and with decoding the whole file once.
# Usage: bench/grab/run.sh BUILD_DIR
set -eu
build=${1:?usage: run.sh BUILD_DIR}
cli="$build/bin/lumivault-cli"
[ -x "$cli" ] || { echo "no $cli" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
clip="$work/clip.mp4"

ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=s=1280x720:r=25:d=60" \
    -c:v libx264 -preset veryfast -g 250 -keyint_min 250 -sc_threshold 0 -pix_fmt yuv420p "$clip"

positions="4.63 10.63 16.63 22.63 28.63 34.63 40.63 46.63 52.63 58.63"

now() { date +%s.%N; }
elapsed() { echo "$2 - $1" | bc -l; }

echo "position	grab_ms	seeks	packets_sent	pictures_decoded"
t0=$(now)
for p in $positions; do
    "$cli" grab --stats "$clip" "$p" "$work/ours_$p.png" > "$work/stats"
    awk -v p="$p" 'BEGIN{ORS=""} {v[$1]=$2} END{print p "\t" v["grab_ms"] "\t" v["seeks"] "\t" v["packets_sent"] "\t" v["pictures_decoded"] "\n"}' "$work/stats"
done
t1=$(now)
for p in $positions; do
    ffmpeg -nostdin -v error -y -ss "$p" -i "$clip" -frames:v 1 "$work/ff_$p.png"
done
t2=$(now)
ffmpeg -nostdin -v error -i "$clip" -f null -
t3=$(now)

ours=$(elapsed "$t0" "$t1")
seek=$(elapsed "$t1" "$t2")
full=$(elapsed "$t2" "$t3")
printf 'lumivault-cli grab x10 (one process per grab): %.2f s\n' "$ours"
printf 'ffmpeg -ss T -i FILE -frames:v 1 x10:         %.2f s\n' "$seek"
printf 'ffmpeg -i FILE -f null - (whole file once):    %.2f s\n' "$full"
printf 'ratio ours / ffmpeg -ss:  %.2f\n' "$(echo "$ours / $seek" | bc -l)"
printf 'ratio ours / whole file:  %.2f\n' "$(echo "$ours / $full" | bc -l)"
