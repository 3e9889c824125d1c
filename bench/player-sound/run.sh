#!/bin/sh
# The FFmpeg engine's sound while the window thread is busy: 20 s of a tone played into a
# private sound server (pulseaudio with a null sink), the monitor recorded, drop-outs counted;
# once with the window thread blocked 150 ms every 300 ms, once idle.
# Usage: bench/player-sound/run.sh BUILD_DIR [SECONDS]
set -eu
build=${1:?usage: run.sh BUILD_DIR [SECONDS]}
seconds=${2:-20}
cmake --build "$build" --target player_sound_drive >/dev/null
drive="$build/bench/player_sound_drive"
[ -x "$drive" ] || drive="$build/bin/player_sound_drive"
"$drive" "$seconds"
"$drive" --idle "$seconds"
