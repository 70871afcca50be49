#!/usr/bin/env bash
# Font file reading: every face of a corpus through SkFontType, beside a
# minimal program that reads each file whole and opens each face with
# FreeType, in one run; then each side's peak memory (/usr/bin/time -v)
# against the largest file plus 16 MiB.
#
#   bash bench/fonts_read.sh [BUILD_DIR]     (default: build-bench, Release)
#
# Corpus: every font file of Debian's fonts-noto-core, fonts-noto-cjk,
# fonts-dejavu-core and fonts-liberation2 (installed here when missing).
set -euo pipefail

cd "$(dirname "$0")/.."
BUILD_DIR=${1:-build-bench}
ROUNDS=${ROUNDS:-7}
CORPUS_PACKAGES=(fonts-noto-core fonts-noto-cjk fonts-dejavu-core fonts-liberation2 time)

bash scripts/install-missing.sh "${CORPUS_PACKAGES[@]}" >/dev/null

cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
ninja -C "$BUILD_DIR" fonts_read_bench >/dev/null
BENCH=$(realpath "$BUILD_DIR/bench/fonts_read/fonts_read_bench")

LIST=$(mktemp /tmp/fontloop-fonts.XXXXXX)
trap 'rm -f "$LIST"' EXIT
dpkg -L fonts-noto-core fonts-noto-cjk fonts-dejavu-core fonts-liberation2 |
  grep -iE '\.(ttf|ttc|otf)$' | while read -r f; do [[ -f $f ]] && echo "$f"; done | sort -u >"$LIST"

files=$(wc -l <"$LIST")
total=$(xargs -d '\n' stat -c %s <"$LIST" | awk '{s+=$1} END {print s}')
largest=$(xargs -d '\n' stat -c %s <"$LIST" | sort -n | tail -1)
awk -v n="$files" -v t="$total" -v l="$largest" \
  'BEGIN {printf "corpus: %d files, %.1f MiB, largest %.1f MiB\n", n, t / 1048576, l / 1048576}'

echo "== time (one process, rounds alternating)"
"$BENCH" both "$LIST" "$ROUNDS"

echo "== peak memory (one round of each side alone)"
limit_kib=$((largest / 1024 + 16 * 1024))
for side in minimal reader; do
  peak=$(/usr/bin/time -v "$BENCH" "$side" "$LIST" 2>&1 >/dev/null | awk -F': ' '/Maximum resident set size/ {print $2}')
  verdict=$([[ $peak -lt $limit_kib ]] && echo "under" || echo "OVER")
  printf '%-8s peak %7d KiB  (%s the limit of %d KiB = largest file + 16 MiB)\n' "$side" "$peak" "$verdict" "$limit_kib"
done
