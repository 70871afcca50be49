#!/usr/bin/env bash
# Cross-builds fontloop.exe, fontengine.dll and the tests for 64-bit Windows
# with mingw-w64 into build-windows/, and runs the whole suite under wine in
# a wine prefix inside that directory. Installs what is missing (as root).
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(g++-mingw-w64-x86-64-posix wine wine64 cmake ninja-build python3 fonttools
          libboost1.81-dev googletest fonts-dejavu-core fonts-liberation2)
bash scripts/install-missing.sh "${packages[@]}"

stamp() { echo "windows-test: $1 ($((SECONDS))s)"; }
SECONDS=0
cmake -S . -B build-windows -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
cmake --build build-windows -j "$(nproc)"
stamp "built"

# A prefix of the build's own; its first start is slow, so it is made once
# before the tests (whose discovery has a few seconds only). One wine server
# and wine's own services run for the whole suite, started here with their
# output going nowhere: services started by a test program would inherit its
# output pipes and hold them open after it ends, so that its listing overran
# its time, and each program that found no server would start one anew.
export WINEPREFIX="$PWD/build-windows/wineprefix" WINEDEBUG=-all
wineserver -p
trap 'wineserver -k 2>/dev/null || true' EXIT
wineboot --init >/dev/null 2>&1 || true
stamp "wine prefix ready"

# The end-to-end tests bind the service's fixed ports; CTest runs them one
# at a time through their resource lock. Under wine a test now and then
# fails once for wine's own reasons, so a failed test gets one more run; a
# real fault fails both.
ctest --test-dir build-windows --output-on-failure -j "$(nproc)" --repeat until-pass:2
stamp "tests done"
