# Sourced by the strip benchmarks: the 10-minute 1920x1080 clip (25 fps, a keyframe every 10 s,
# a sine tone), made once and kept in $LUMIVAULT_BENCH_CACHE (default /tmp/lumivault-bench).
# Sets CLIP and FPS.
FPS=25
CACHE=${LUMIVAULT_BENCH_CACHE:-/tmp/lumivault-bench}
CLIP=$CACHE/clip10m.mp4
mkdir -p "$CACHE"
if [[ ! -f $CLIP ]]; then
    echo "making the 10-minute 1920x1080 clip (once) ..." >&2
    ffmpeg -hide_banner -loglevel error -y \
        -f lavfi -i "testsrc2=size=1920x1080:rate=$FPS:duration=600" \
        -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=600" \
        -c:v libx264 -preset veryfast -pix_fmt yuv420p -g $((FPS * 10)) -keyint_min $((FPS * 10)) -sc_threshold 0 \
        -c:a aac -b:a 96k -shortest "$CACHE/clip10m.part.mp4"
    mv "$CACHE/clip10m.part.mp4" "$CLIP"
fi
