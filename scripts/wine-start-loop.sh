#!/usr/bin/env bash
# Starts one program of the Windows build under wine again and again, as the
# test stages start their programs (the build's own prefix, one wine server
# for the whole loop), and counts the starts in which the program never ran:
# an exit status other than 0, or no output. A measuring tool for wine's own
# start-up, not a test: a start that fails one time in thousands shows here,
# and not in one run of the suite.
#
#   scripts/wine-start-loop.sh [--raw] [COUNT] [SECONDS] [JOBS]
#
# COUNT starts (default 2000), for at most SECONDS (default 600), JOBS at a
# time (default: the number of processors). Each start lists the tests of
# build-windows/base_test.exe, as CTest does before it runs them. By default
# the starts go through build-windows/wine-run, the wrapper every test stage
# starts wine with; --raw starts wine itself, as the stages did before the
# wrapper turned address-space randomization off (docs/testing.md says why).
# Needs a Windows build (scripts/windows-test.sh makes one); ends any wine
# server already running in its prefix.
set -euo pipefail
cd "$(dirname "$0")/.."

raw=0
if [[ ${1:-} == --raw ]]; then raw=1; shift; fi
count=${1:-2000} seconds=${2:-600} jobs=${3:-$(nproc)}
program=build-windows/base_test.exe
[[ -x build-windows/wine-run && -f $program ]] || {
  echo "wine-start-loop: no Windows build here (run scripts/windows-test.sh first)" >&2
  exit 2
}
if ((raw)); then launcher=(wine); else launcher=("$PWD/build-windows/wine-run"); fi

export WINEPREFIX="$PWD/build-windows/wineprefix" WINEDEBUG=-all LC_ALL=C.UTF-8
mkdir -p "$WINEPREFIX"
wineserver -k 2>/dev/null || true  # a server of an earlier run in this prefix
wineserver -w
wineserver -p
"${launcher[@]}" wineboot --init >/dev/null 2>&1

work=$(mktemp -d /tmp/fontloop-wine-loop.XXXXXX)
trap 'rm -rf "$work"; wineserver -k 2>/dev/null || true; wineserver -w' EXIT
deadline=$((SECONDS + seconds))

# One of JOBS workers: starts number i, i+JOBS, i+2*JOBS... below COUNT until
# the deadline, and writes how many it made and each failed one's status.
worker() {
  local i=$1 made=0 status out
  for ((n = i; n < count && SECONDS < deadline; n += jobs)); do
    status=0
    out=$("${launcher[@]}" "$program" --gtest_list_tests 2>/dev/null </dev/null) || status=$?
    made=$((made + 1))
    if ((status != 0)) || [[ -z $out ]]; then echo "start $n: status $status, ${#out} bytes of output" >>"$work/failed.$i"; fi
  done
  echo "$made" >"$work/made.$i"
}
for ((i = 0; i < jobs; i++)); do worker "$i" & done
wait

made=$(awk "{ s += \$1 } END { print s + 0 }" "$work"/made.*)
cat "$work"/failed.* >"$work/failed" 2>/dev/null || true
failed=$(wc -l <"$work/failed")
sort -k2n "$work/failed" | head -20
how=$( ((raw)) && echo "plain wine" || echo "build-windows/wine-run")
echo "wine-start-loop: $failed of $made starts failed ($how, $jobs at a time, $((SECONDS))s)"
((failed == 0))
