#!/usr/bin/env bash
# Two builds of the service, measured by bench/service.sh in turns on the same
# machine: round 1 A, B; round 2 B, A; and so on, so that a change in the
# machine's load falls on both alike. Every round's output is printed under its
# label, in order, for the spread to be read from the repeats.
# Usage: bench/compare.sh A_BIN B_BIN ROUNDS PART...   (PART as bench/service.sh takes it)
# e.g. unshare -n bash -c 'ip link set lo up; bash bench/compare.sh old/fontloop build-bench/fontloop 3 keyless nginx'
set -euo pipefail
cd "$(dirname "$0")/.."
if (($# < 4)); then
  sed -n '2,7p' "$0" >&2
  exit 2
fi
a=$(realpath "$1") b=$(realpath "$2") rounds=$3
shift 3
for round in $(seq "$rounds"); do
  order=("$a" "$b")
  ((round % 2 == 0)) && order=("$b" "$a")
  for bin in "${order[@]}"; do
    label=A; [[ $bin == "$b" ]] && label=B
    for part in "$@"; do
      echo "### round $round, $label ($bin), $part, $(date -u +%H:%M:%S), load $(cut -d' ' -f1-3 /proc/loadavg)"
      FONTLOOP_BENCH_BIN=$bin bash bench/service.sh "$part"
    done
  done
done
