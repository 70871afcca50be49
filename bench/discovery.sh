#!/usr/bin/env bash
# Font discovery speed: List and Find over 10,000 font files in 200 nested
# directories, beside `find DIR -type f` over the same tree, in one run.
#
#   bash bench/discovery.sh [BUILD_DIR]     (default: build-bench, Release)
#
# Uses hyperfine when it is installed (Debian package hyperfine); otherwise
# runs each command RUNS times and prints the median wall time.
set -euo pipefail

cd "$(dirname "$0")/.."
BUILD_DIR=${1:-build-bench}
RUNS=${RUNS:-30}

cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
ninja -C "$BUILD_DIR" bench_discovery >/dev/null
BENCH=$(realpath "$BUILD_DIR/bench/bench_discovery")

TREE=$(mktemp -d /tmp/fontloop-bench.XXXXXX)
trap 'rm -rf "$TREE"' EXIT
"$BENCH" make "$TREE"
export windir="$TREE/win" localappdata="$TREE/user"
FONTS="$windir/Fonts"
MISS=zzz.ttf       # no exact or partial match: walks both directories in full
PARTIAL=0999       # partial matches only: also walks everything

echo "== whole process, start-up included"
if command -v hyperfine >/dev/null; then
  hyperfine -N --warmup 3 --runs "$RUNS" \
    "find $FONTS -type f" \
    "$BENCH list" \
    "$BENCH find $MISS" \
    "$BENCH find $PARTIAL"
else
  median_ms() {  # median wall time of RUNS runs of "$@", in milliseconds
    local times=() i start stop
    for ((i = 0; i < RUNS; i++)); do
      start=$(date +%s%N)
      "$@" >/dev/null
      stop=$(date +%s%N)
      times+=($(((stop - start) / 1000)))
    done
    printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {printf "%.2f", a[int((NR+1)/2)]/1000}'
  }
  for command in "find $FONTS -type f" "$BENCH list" "$BENCH find $MISS" "$BENCH find $PARTIAL"; do
    # shellcheck disable=SC2086
    printf '%-70s median %8s ms over %d runs\n' "$command" "$(median_ms $command)" "$RUNS"
  done
fi

echo "== inside the process, start-up excluded"
"$BENCH" list "$RUNS"
"$BENCH" find "$MISS" "$RUNS"
"$BENCH" find "$PARTIAL" "$RUNS"
find "$FONTS" -type f | wc -l | xargs echo "find -type f lists"
