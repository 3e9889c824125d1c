#!/usr/bin/env bash
# Runs every benchmark: Google Benchmark programs, then the side-by-side scripts.
set -uo pipefail
BUILD_DIR=$(realpath "${1:-build}")
cd "$(dirname "$0")"
status=0
for b in "$BUILD_DIR"/bin/*_bench; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" || status=1
done
for s in */run.sh; do
  [ -x "$s" ] || continue
  echo "== ${s%/run.sh}"
  "./$s" "$BUILD_DIR" || status=1
done
exit $status
