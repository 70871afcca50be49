#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the plain build, the
# web client's tests against it (Node.js and headless Chromium), the C++
# suite again under AddressSanitizer and UndefinedBehaviorSanitizer, every
# fuzz target briefly, the Windows build's suite under wine, and last the
# comparison of the two builds' font engines over the same fonts.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh

jobs=$(nproc)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"
bash scripts/web-test.sh

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DFONTLOOP_SANITIZE=ON
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"
# Every fuzz target for 20 s on its seeds, with clang, ASan and UBSan.
bash scripts/fuzz.sh 20

# The Windows build, cross-compiled with mingw-w64, and its suite under wine.
bash scripts/windows-test.sh

# Both engines must describe every face alike.
bash scripts/engine-compare.sh
