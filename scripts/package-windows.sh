#!/usr/bin/env bash
# Makes the Windows release zip, build-windows/fontloop-windows-x64.zip, from
# the Windows build (built first when missing; only the service and its
# engine): a folder fontloop/ holding fontloop.exe, fontengine.dll, the
# scripts and helper of packaging/windows/, README-windows.txt, LICENSE.txt,
# and the web client's npm tarball, which also lands beside the zip
# (build-windows/fontloop-client-VERSION.tgz). The scripts and texts get
# Windows line ends.
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ ! -f build-windows/fontloop.exe || ! -f build-windows/fontengine.dll ]]; then
  bash scripts/install-missing.sh g++-mingw-w64-x86-64-posix cmake ninja-build libboost1.81-dev googletest wine
  cmake -S . -B build-windows -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
  cmake --build build-windows --target fontloop
fi
# npm packs the client; it needs no registry for that.
command -v npm >/dev/null || bash scripts/install-missing.sh nodejs npm

stage=build-windows/package
zip=build-windows/fontloop-windows-x64.zip
rm -rf "$stage" "$zip" build-windows/fontloop-client-*.tgz
mkdir -p "$stage/fontloop"
# The release carries no debugging information.
for f in fontloop.exe fontengine.dll; do
  x86_64-w64-mingw32-strip -o "$stage/fontloop/$f" "build-windows/$f"
done
for f in install.cmd uninstall.cmd start.cmd stop.cmd check.cmd fontloop-helper.js README-windows.txt; do
  sed 's/\r*$/\r/' "packaging/windows/$f" >"$stage/fontloop/$f"
done
sed 's/\r*$/\r/' LICENSE >"$stage/fontloop/LICENSE.txt"
tarball=$(cd web && npm pack --silent --pack-destination "../$stage/fontloop")
cp "$stage/fontloop/$tarball" build-windows/
(cd "$stage" && python3 -m zipfile -c ../fontloop-windows-x64.zip fontloop)
rm -rf "$stage"
echo "package-windows: $zip, build-windows/$tarball"
python3 -m zipfile -l "$zip"
