# Sourced by the batch benchmarks: the peer method, the ffmpeg tool once per (file, position)
# with -ss before -i, <jobs> at once through xargs -P.
#
# peer_positions LOG   prints the planned positions (100-ns units) of the first file that
#                      `lumivault-cli generate` captured in LOG, one per line.
# peer_jobs OUT FILE...
#                      lists the work (OUT.jobs): OUT/<file>_<position>.png for every file
#                      at the positions in the array POSITIONS; not part of the timed run.
# peer_frames OUT JOBS runs that list, JOBS at once.
peer_positions() {
    awk '/^Capturing/ { n++ } n == 1' "$1" | sed -n 's/^frame # [0-9]*\/[0-9]* Pos=\([0-9]*\),.*/\1/p'
}

peer_jobs() {
    local out=$1 f p
    shift
    mkdir -p "$out"
    for f in "$@"; do
        for p in "${POSITIONS[@]}"; do
            printf '%s\n%s\n%s\n' "$(printf '%d.%07d' $((p / 10000000)) $((p % 10000000)))" "$f" \
                "$out/$(basename "$f")_$p.png"
        done
    done >"$out.jobs"
}

peer_frames() {
    # The three values arrive as positional parameters: nothing of them is read as shell text.
    xargs -r -d '\n' -n 3 -P "$2" sh -c 'exec ffmpeg -v error -y -ss "$0" -i "$1" -frames:v 1 "$2"' <"$1.jobs"
}
