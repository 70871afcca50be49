#!/usr/bin/env bash
# Collections whose offsets all point at one small font, read through the font
# file reader as a list request reads it: 20,000 faces in 0.8 MB
# (many_faces.ttc from engine/make_test_fonts.py) and 1,000,000 faces in 4 MB
# (made here by the same generator, nothing but the offsets and the font).
# For each, the best time of ROUNDS rounds, and the process's peak memory
# above the same program reading a one-face font. "linux" measures the
# FreeType engine, "wine" the Windows build's DirectWrite engine under wine.
# The bar, for either file: under 2 s and under 64 MiB.
#
#   bash bench/collection.sh [linux|wine|all]     (default: all)
set -euo pipefail
cd "$(dirname "$0")/.."
what=${1:-all}
ROUNDS=${ROUNDS:-3}

packages=(cmake ninja-build g++ python3 fonttools time)
[[ $what != linux ]] && packages+=(g++-mingw-w64-x86-64-posix wine wine64)
bash scripts/install-missing.sh "${packages[@]}" >/dev/null

work=$(mktemp -d /tmp/fontloop-collection.XXXXXX)
trap 'rm -rf "$work"' EXIT
# Output goes through files, not pipes: wine's helper processes inherit the
# program's descriptors and outlive it, so a pipe would never end.
peak_kib() {
  /usr/bin/time -v -o "$work/time" "$@" >/dev/null 2>&1
  awk -F': ' '/Maximum resident set size/ {print $2}' "$work/time"
}

# million_faces FONTS_DIR: 1,000,000 faces in 4 MB that point at the build's
# single.ttf, made in the work folder (by the system interpreter, whose
# fontTools the generator imports).
million_faces() {
  /usr/bin/python3 -c 'import sys; sys.path.insert(0, "engine"); import make_test_fonts as m
m.many_faces(sys.argv[1], sys.argv[2], 1000000, bytes_per_face=4)' "$work/million_faces.ttc" "$1/single.ttf"
}

# measure LABEL FONTS_DIR COMMAND...: the command is given the font's path.
measure() {
  local label=$1 fonts=$2
  shift 2
  local idle peak file
  million_faces "$fonts"
  idle=$(peak_kib "$@" "$fonts/single.ttf" 1)
  for file in "$fonts/many_faces.ttc" "$work/million_faces.ttc"; do
    peak=$(peak_kib "$@" "$file" 1)
    "$@" "$file" "$ROUNDS" >"$work/line" 2>&1
    printf '%-20s %-18s %s; peak %d KiB, %d KiB above a one-face font (idle %d KiB)\n' \
      "$label" "${file##*/}" "$(cat "$work/line")" "$peak" $((peak - idle)) "$idle"
  done
}

if [[ $what == linux || $what == all ]]; then
  cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build build-bench --target bench_collection_read >/dev/null
  measure "FreeType (Linux)" build-bench/test_fonts build-bench/bench/collection/bench_collection_read
fi

if [[ $what == wine || $what == all ]]; then
  [[ -f build-windows-bench/build.ninja ]] || cmake -S . -B build-windows-bench -G Ninja \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake >/dev/null
  cmake --build build-windows-bench --target bench_collection_read >/dev/null
  export WINEPREFIX="$PWD/build-windows-bench/wineprefix" WINEDEBUG=-all
  scripts/wine.sh wineboot --init >/dev/null 2>&1 || true
  wineserver -w
  # The server stays up between the runs, so each run measures the program.
  wineserver -p 60
  measure "DirectWrite (wine)" build-windows-bench/test_fonts scripts/wine.sh build-windows-bench/bench_collection_read.exe
  wineserver -k || true
fi
