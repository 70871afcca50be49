#!/usr/bin/env bash
# The engine's answers for every face of a set of font files, from the Linux
# build (FreeType) and from the Windows build (DirectWrite, under wine),
# compared byte for byte: the crafted fonts of engine/make_test_fonts.py and
# Debian's DejaVu, Liberation, Noto, Noto CJK and Inter (variable) fonts;
# each face's record and its details (names by language, axes, named
# instances). The crafted fonts include those the two engines once took differently (faces that name no
# style, Apple's 'true' tag, a name count past its table's end, heads shorter
# than 54 bytes, a collection with a broken face), which the shared reader now
# decides alike. A difference fails and shows the faces that differ. Builds what is missing into build/ and
# build-windows/ (as scripts/test.sh and scripts/windows-test.sh do) and
# installs what is missing (as root).
set -euo pipefail
cd "$(dirname "$0")/.."

font_packages=(fonts-dejavu-core fonts-dejavu-extra fonts-liberation2 fonts-noto-core fonts-noto-cjk fonts-inter-variable)
bash scripts/install-missing.sh cmake ninja-build g++ pkg-config python3 fonttools libfreetype-dev \
  libboost1.81-dev libssl-dev libgtest-dev googletest g++-mingw-w64-x86-64-posix wine wine64 "${font_packages[@]}"

[[ -f build/build.ninja ]] || cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target engine_report >/dev/null
[[ -f build-windows/build.ninja ]] || cmake -S . -B build-windows -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake >/dev/null
cmake --build build-windows --target engine_report >/dev/null

work=$(mktemp -d /tmp/fontloop-compare.XXXXXX)
trap 'rm -rf "$work"' EXIT
# Both builds read the same files: the Linux build's fixtures and the packages'.
{
  find "$PWD/build/test_fonts" -maxdepth 1 -type f \( -name '*.ttf' -o -name '*.otf' -o -name '*.ttc' \)
  dpkg -L "${font_packages[@]}" | grep -iE '\.(ttf|otf|ttc)$' | while read -r f; do [[ -f $f ]] && echo "$f"; done
} | sort -u >"$work/fonts"

build/engine/engine_report "@$work/fonts" >"$work/linux"
export WINEPREFIX="$PWD/build-windows/wineprefix" WINEDEBUG=-all LC_ALL=C.UTF-8  # wine needs UTF-8 for names outside ASCII
scripts/wine.sh wineboot --init >/dev/null 2>&1 || true
# Wine reaches the host's files through drive Z:; its text-mode output ends
# lines in CR LF, and the report escapes every CR that a name could hold.
scripts/wine.sh build-windows/engine_report.exe -p Z: "@Z:$work/fonts" | tr -d '\r' >"$work/windows"
wineserver -w

files=$(wc -l <"$work/fonts")
faces=$(grep -c $'\tface ' "$work/linux" || true)
if cmp -s "$work/linux" "$work/windows"; then
  echo "engine-compare: $files files, $faces faces: the Linux and Windows engines answer alike"
  exit 0
fi
echo "engine-compare: the engines differ ('<' Linux, '>' Windows):"
diff "$work/linux" "$work/windows" | grep -E '^[<>]' | head -200
exit 1
