#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang (build-fuzz/) and runs each
# in turn for the given seconds (default 60) on a copy of its seed corpus.
# Fails on any crash, leak, timeout or broken invariant; the failing input is
# kept in build-fuzz/artifacts/. Prints per target the executions, the
# executions per second and the edges covered.
#
#   scripts/fuzz.sh [seconds] [--merge] [target...]
#
# --merge adds the inputs that reached new coverage to the committed corpus
# (fuzz/corpus/NAME/); without it the corpus stays as committed.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=60
merge=0
only=()
for arg in "$@"; do
  case "$arg" in
    --merge) merge=1 ;;
    ''|*[!0-9]*) only+=("$arg") ;;
    *) seconds=$arg ;;
  esac
done

bash scripts/deps.sh
# Debian 12's clang 14 cannot compile libstdc++ 12's <expected>.
bash scripts/install-missing.sh clang-19 libclang-rt-19-dev

cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFONTLOOP_FUZZ=ON \
  -DCMAKE_C_COMPILER=clang-19 -DCMAKE_CXX_COMPILER=clang++-19
cmake --build build-fuzz -j "$(nproc)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
artifacts=build-fuzz/artifacts
mkdir -p "$artifacts"

failed=()
summary=()
while read -r name dict; do
  if ((${#only[@]})) && [[ ! " ${only[*]} " == *" $name "* ]]; then continue; fi
  corpus=$work/corpus-$name
  mkdir -p "$corpus"
  if [[ -d fuzz/corpus/$name ]]; then cp -r "fuzz/corpus/$name/." "$corpus/"; fi
  args=(-max_total_time="$seconds" -timeout=10 -print_final_stats=1 -artifact_prefix="$artifacts/$name-")
  if [[ $dict != - ]]; then args+=(-dict="$dict"); fi
  log=$work/$name.log
  echo "== fuzz_$name for ${seconds}s"
  if ! "build-fuzz/fuzz/fuzz_$name" "${args[@]}" "$corpus" >"$log" 2>&1; then
    tail -n 60 "$log"
    failed+=("$name")
    continue
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
  edges=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1 | cut -d' ' -f2)
  summary+=("$(printf '%-8s %12s runs %9s exec/s %7s edges' "$name" "$runs" "$rate" "${edges:-?}")")
  if ((merge)); then
    mkdir -p "fuzz/corpus/$name"
    "build-fuzz/fuzz/fuzz_$name" -merge=1 "fuzz/corpus/$name" "$corpus" >"$work/$name.merge.log" 2>&1
  fi
done < build-fuzz/fuzz/targets.txt

if ((${#summary[@]} + ${#failed[@]} == 0)); then
  echo "no fuzz target named: ${only[*]}" >&2
  exit 1
fi
printf '%s\n' "${summary[@]}"
if ((${#failed[@]})); then
  echo "fuzzing failed: ${failed[*]} (inputs in $artifacts/)" >&2
  exit 1
fi
