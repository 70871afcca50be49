#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the plain build, the
# web client's tests against it (Node.js, Chromium, Firefox and WebKit), the C++
# suite again under AddressSanitizer and UndefinedBehaviorSanitizer, the
# server's and the end-to-end tests under ThreadSanitizer, every
# fuzz target briefly, the Windows build's suite under wine, and last the
# comparison of the two builds' font engines over the same fonts. Each stage
# prints its time, and a summary of all stages ends the run, whether it
# passes or not.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)

# Runs a test suite in a network namespace of its own, with loopback up and
# the service's ports kept out of the ephemeral range. Three of those ports
# lie in that range, so a connection of an earlier test (its TIME_WAIT lasts
# a minute) could otherwise sit on one when the end-to-end tests need it.
# Without root, or where namespaces are refused, the suite runs as it is.
alone_on_loopback() {
  if ((EUID == 0)) && command -v ip >/dev/null && unshare -n true 2>/dev/null; then
    unshare -n bash -c 'ip link set lo up && echo "$0" >/proc/sys/net/ipv4/ip_local_reserved_ports && exec "$@"' \
      "$(python3 scripts/check-ports.py --list)" "$@"
  else
    "$@"
  fi
}

plain() {
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
  cmake --build build -j "$jobs"
  alone_on_loopback ctest --test-dir build --output-on-failure -j "$jobs"
}

asan() {
  cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DFONTLOOP_SANITIZE=ON
  cmake --build build-asan -j "$jobs"
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    alone_on_loopback ctest --test-dir build-asan --output-on-failure -j "$jobs"
}

# The server's threads under ThreadSanitizer: its own tests in this process,
# and the end-to-end tests against a service built the same way. A race
# stops the program that meets it.
tsan() {
  cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFONTLOOP_TSAN=ON
  cmake --build build-tsan -j "$jobs" --target net_test base_test e2e_test
  export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
  alone_on_loopback build-tsan/src/net/net_test --gtest_brief=1
  build-tsan/src/base/base_test --gtest_brief=1 --gtest_filter='WorkerPool.*'
  alone_on_loopback build-tsan/tests/e2e/e2e_test --gtest_brief=1
  unset TSAN_OPTIONS
}

minutes() { printf '%d:%02d' $(($1 / 60)) $(($1 % 60)); }

done_stages=()
current=
stage_start=0
stage() {  # NAME COMMAND...
  current=$1
  shift
  stage_start=$SECONDS
  printf '\n=== %s\n' "$current"
  "$@"
  local took=$((SECONDS - stage_start))
  printf '=== %s: passed in %s\n' "$current" "$(minutes $took)"
  done_stages+=("$(printf '  passed  %6s  %s' "$(minutes $took)" "$current")")
  current=
}

summary() {
  local status=$?
  printf '\n=== summary\n'
  for line in "${done_stages[@]}"; do echo "$line"; done
  if [[ -n $current ]]; then
    printf '  FAILED  %6s  %s\n' "$(minutes $((SECONDS - stage_start)))" "$current"
  fi
  if ((status == 0)); then
    printf '  all stages passed in %s\n' "$(minutes $SECONDS)"
  else
    printf '  stopped after %s (status %d)\n' "$(minutes $SECONDS)" "$status"
  fi
}
trap summary EXIT
# Killed (a time limit, Ctrl-C), the run ends with the signal's status, so the
# summary says it stopped: without these, the EXIT trap would see status 0.
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

SECONDS=0
stage "dependencies (scripts/deps.sh)" bash scripts/deps.sh
stage "free service ports" python3 scripts/check-ports.py
stage "plain build and tests (build/)" plain
stage "web client (scripts/web-test.sh)" bash scripts/web-test.sh
stage "ASan+UBSan build and tests (build-asan/)" asan
stage "ThreadSanitizer: the server and end-to-end tests (build-tsan/)" tsan
# Every fuzz target for 20 s on its seeds, with clang, ASan and UBSan.
stage "fuzz targets (scripts/fuzz.sh)" bash scripts/fuzz.sh 20
stage "Windows build and tests under wine (scripts/windows-test.sh)" bash scripts/windows-test.sh
# Both engines must describe every face alike.
stage "Linux and Windows engines compared (scripts/engine-compare.sh)" bash scripts/engine-compare.sh
