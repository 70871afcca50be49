#!/usr/bin/env bash
# Makes the Windows release zip, build-windows/fontloop-windows-x64.zip, from
# the Windows build (built first when missing): a folder fontloop/ holding
# fontloop.exe, fontengine.dll, install.cmd, uninstall.cmd and
# README-windows.txt. The scripts and the text get Windows line ends.
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ ! -f build-windows/fontloop.exe || ! -f build-windows/fontengine.dll ]]; then
  bash scripts/install-missing.sh g++-mingw-w64-x86-64-posix cmake ninja-build libboost1.81-dev googletest wine
  cmake -S . -B build-windows -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
  cmake --build build-windows --target fontloop
fi

stage=build-windows/package
zip=build-windows/fontloop-windows-x64.zip
rm -rf "$stage" "$zip"
mkdir -p "$stage/fontloop"
# The release carries no debugging information.
for f in fontloop.exe fontengine.dll; do
  x86_64-w64-mingw32-strip -o "$stage/fontloop/$f" "build-windows/$f"
done
for f in install.cmd uninstall.cmd README-windows.txt; do
  sed 's/\r*$/\r/' "packaging/windows/$f" >"$stage/fontloop/$f"
done
(cd "$stage" && python3 -m zipfile -c ../fontloop-windows-x64.zip fontloop)
rm -rf "$stage"
echo "package-windows: $zip"
python3 -m zipfile -l "$zip"
