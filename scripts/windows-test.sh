#!/usr/bin/env bash
# Cross-builds fontloop.exe, fontengine.dll and the tests for 64-bit Windows
# with mingw-w64 into build-windows/, and runs the whole suite under wine in
# a wine prefix inside that directory; then makes the release zip and tests
# its install.cmd and uninstall.cmd there. Installs what is missing (as root).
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

# A prefix of the build's own, and one wine server for the whole run: every
# test program is a wine start, and with the server up each start takes a
# fraction of a second instead of several. The server needs the prefix's
# folder to exist. Wine needs a UTF-8 locale for file names outside ASCII,
# whatever the caller's is.
export WINEPREFIX="$PWD/build-windows/wineprefix" WINEDEBUG=-all LC_ALL=C.UTF-8
mkdir -p "$WINEPREFIX"
# Wine registers every font of this machine under the Fonts keys, by its
# path on Z:, and the service lists registered fonts: the tests run on a
# prefix without them, as on a Windows machine that has none, and wine is
# shown no fonts of this machine (an empty fontconfig) that it could add.
export FONTCONFIG_FILE="$PWD/build-windows/no-fonts.conf"
printf '<?xml version="1.0"?>\n<!DOCTYPE fontconfig SYSTEM "fonts.dtd">\n<fontconfig></fontconfig>\n' >"$FONTCONFIG_FILE"
wineserver -k 2>/dev/null || true  # a server of an earlier run in this prefix
wineserver -w
wineserver -p
trap 'wineserver -k 2>/dev/null || true; wineserver -w' EXIT
# Every Windows program of this stage starts through scripts/wine.sh (the
# tests through build-windows/wine-run, which uses it), which keeps wine's
# start-up from failing now and then. Wine's own services start with the
# first program in the prefix, inherit its output, and then live as long as
# the server. They start here, writing nowhere: started by a test program
# they would hold its output pipes open after it ends, so that its listing
# overran its time.
scripts/wine.sh wineboot --init >/dev/null 2>&1
for key in 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\Fonts' \
           'HKCU\Software\Microsoft\Windows NT\CurrentVersion\Fonts' 'HKCU\Software\Wine\Fonts\External Fonts'; do
  scripts/wine.sh reg delete "$key" /f >/dev/null 2>&1 || true
done
stamp "wine prefix ready"

# The end-to-end tests bind the service's fixed ports; CTest runs them one
# at a time through their resource lock.
ctest --test-dir build-windows --output-on-failure -j "$(nproc)"
stamp "tests done"

bash scripts/package-windows.sh
bash scripts/install-test-windows.sh
stamp "release zip made, install and uninstall tested"
