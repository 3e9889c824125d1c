#!/usr/bin/env bash
# Soak of the settings folder against careless use (not run by CTest):
#   1. PAIRS fresh settings folders, each with two commands started at once;
#   2. KILLS kill -9 at random moments during `paths add`, `rescan` and `generate`.
# Afterwards every folder must still be usable: `info`, `list` and `paths list` succeed.
# Prints the number of folders left unusable (the goal is 0) and keeps the broken ones.
#
# usage: bench/soak/run.sh BUILD_DIR [PAIRS] [KILLS]
set -u
build=${1:?usage: run.sh BUILD_DIR [PAIRS] [KILLS]}
pairs=${2:-200}
kills=${3:-100}
cli=$(cd "$build" && pwd)/bin/lumivault-cli
[ -x "$cli" ] || { echo "no lumivault-cli in $build/bin" >&2; exit 1; }
work=$(mktemp -d /tmp/lumivault-soak.XXXXXX)
echo "working in $work"

usable() { # settings folder
    "$cli" --settings-dir "$1" info >/dev/null 2>"$1.why" &&
        "$cli" --settings-dir "$1" list >/dev/null 2>>"$1.why" &&
        "$cli" --settings-dir "$1" paths list >/dev/null 2>>"$1.why"
}

# --- 1. two commands at once on fresh folders ---------------------------------------------
combos=("list list" "info list" "rescan list" "info info" "paths-list list")
broken_pairs=0
refused=0
for i in $(seq 1 "$pairs"); do
    s="$work/fresh-$i"
    read -r a b <<<"${combos[$((i % ${#combos[@]}))]}"
    a=${a/paths-list/paths list}
    # shellcheck disable=SC2086
    "$cli" --settings-dir "$s" $a >/dev/null 2>"$s.a" &
    # shellcheck disable=SC2086
    "$cli" --settings-dir "$s" $b >/dev/null 2>"$s.b" &
    wait
    grep -qs "is writing to this library" "$s.a" "$s.b" && refused=$((refused + 1))
    if ! usable "$s"; then
        broken_pairs=$((broken_pairs + 1))
        echo "unusable after two starts: $s: $(head -c 300 "$s.why")"
    fi
done

# --- 2. kill -9 during paths add, rescan and generate ---------------------------------------
lib="$work/videos"
mkdir -p "$lib"
for i in $(seq 1 400); do head -c $((20000 + i * 37)) /dev/urandom >"$lib/clip $i.mp4"; done
ffmpeg -v error -y -f lavfi -i testsrc=size=160x120:rate=10 -t 20 -c:v libx264 -g 10 "$lib/real.mp4" ||
    { echo "ffmpeg could not make the clip" >&2; exit 1; }
template="$work/template"
"$cli" --settings-dir "$template" paths add "$lib" >/dev/null &&
    "$cli" --settings-dir "$template" rescan --yes >/dev/null 2>&1 || { echo "could not prepare the library" >&2; exit 1; }
more="$work/more"
mkdir -p "$more"

broken_kills=0
for i in $(seq 1 "$kills"); do
    s="$work/killed-$i"
    cp -a "$template" "$s"
    case $((i % 3)) in
    0) args=(paths add "$more") ;;
    1) rm -f "$lib/clip $((i % 400 + 1)).mp4"; args=(rescan --yes) ;; # something to merge
    2) args=(generate --frames 40 "$lib/real.mp4") ;;
    esac
    "$cli" --settings-dir "$s" "${args[@]}" >/dev/null 2>&1 &
    pid=$!
    sleep "0.$(printf '%03d' $((RANDOM % 400)))"
    kill -9 "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    if ! usable "$s"; then
        broken_kills=$((broken_kills + 1))
        echo "unusable after kill -9 during ${args[0]}: $s: $(head -c 300 "$s.why")"
    fi
done

echo "two commands at once: $pairs fresh folders, $broken_pairs unusable ($refused pairs where the lock refused one)"
echo "kill -9 during paths add / rescan / generate: $kills folders, $broken_kills unusable"
[ "$broken_pairs" -eq 0 ] && [ "$broken_kills" -eq 0 ] && rm -rf "$work"
[ "$broken_pairs" -eq 0 ] && [ "$broken_kills" -eq 0 ]
