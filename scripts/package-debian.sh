#!/usr/bin/env bash
# Makes the Debian package build-deb/fontloop_VERSION_amd64.deb with dpkg-deb,
# from a Release build of the service in build-deb/ (no network needed once
# the build's packages are installed):
#
#   /usr/bin/fontloop                      the service
#   /usr/lib/fontloop/libfontengine.so     its engine (found through the
#                                          service's RUNPATH $ORIGIN/../lib/fontloop)
#   /usr/bin/fontloop-key                  prints the user's key, made when missing
#   /usr/bin/fontloop-check                says whether the user's service answers, and where
#   /usr/lib/fontloop/user-service         what the user unit runs
#   /usr/lib/systemd/user/fontloop.service the user unit
#   /usr/share/doc/fontloop/               copyright, linux.md and the pages it links to
#
# Depends: the Debian library packages the two binaries link against, at the
# versions their symbols need (dpkg-shlibdeps), and curl and openssl, with
# which fontloop-check asks the service as a web page would. VERSION is the
# service's own.
#
#   scripts/package-debian.sh          as root the first time (installs what the build lacks)
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-missing.sh cmake ninja-build g++ pkg-config libboost1.81-dev libssl-dev libfreetype-dev \
  libgtest-dev googletest dpkg-dev binutils python3 fonttools

version=$(sed -n 's/.*kVersion = "v\([0-9][0-9.]*\)".*/\1/p' src/service/version.h)
[[ -n $version ]] || { echo "package-debian: no version in src/service/version.h" >&2; exit 1; }
arch=$(dpkg --print-architecture)

# The installed service finds its engine beside it by a relative RUNPATH, so
# the build writes that path in from the start.
cmake -S . -B build-deb -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_BUILD_WITH_INSTALL_RPATH=ON '-DCMAKE_INSTALL_RPATH=$ORIGIN/../lib/fontloop' >/dev/null
cmake --build build-deb --target fontloop

# dpkg-shlibdeps reads the package's tree in debian/PACKAGE of a source tree.
work=build-deb/debian-package
root=$work/debian/fontloop
rm -rf "$work"
install -d -m 0755 "$root/DEBIAN" "$root/usr/bin" "$root/usr/lib/fontloop" "$root/usr/lib/systemd/user" \
  "$root/usr/share/doc/fontloop"
install -m 0755 -s build-deb/fontloop "$root/usr/bin/fontloop"
install -m 0644 build-deb/engine/libfontengine.so "$root/usr/lib/fontloop/libfontengine.so"
strip --strip-unneeded "$root/usr/lib/fontloop/libfontengine.so"
install -m 0755 packaging/debian/fontloop-key "$root/usr/bin/fontloop-key"
install -m 0755 packaging/debian/fontloop-check "$root/usr/bin/fontloop-check"
install -m 0755 packaging/debian/user-service "$root/usr/lib/fontloop/user-service"
install -m 0644 packaging/debian/fontloop.service "$root/usr/lib/systemd/user/fontloop.service"
# linux.md and the pages it leads to, their links kept working there.
python3 scripts/package-docs.py "$root/usr/share/doc/fontloop"
chmod 0644 "$root"/usr/share/doc/fontloop/*.md
{
  echo "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"
  echo "Upstream-Name: fontloop"
  echo
  echo "Files: *"
  echo "Copyright: $(sed -n 's/^Copyright (c) //p' LICENSE)"
  echo "License: MIT"
  # The license's text after its title and copyright line, in the file's form:
  # each line indented, an empty line as " .".
  sed -n '/^Permission/,$p' LICENSE | sed -e 's/^$/./' -e 's/^/ /'
} >"$root/usr/share/doc/fontloop/copyright"

cat >"$work/debian/control" <<CONTROL
Source: fontloop

Package: fontloop
Architecture: $arch
CONTROL
# The engine is the package's own: it needs no dependency, and its name has
# no version, which dpkg-shlibdeps would remark on.
depends=$(cd "$work" && dpkg-shlibdeps -O -l"$PWD/debian/fontloop/usr/lib/fontloop" \
  debian/fontloop/usr/bin/fontloop debian/fontloop/usr/lib/fontloop/libfontengine.so \
  2> >(grep -v "can't extract name and version from library name 'libfontengine.so'" >&2) |
  sed -n 's/^shlibs:Depends=//p')
[[ -n $depends ]] || { echo "package-debian: dpkg-shlibdeps found no dependencies" >&2; exit 1; }

cat >"$root/DEBIAN/control" <<CONTROL
Package: fontloop
Version: $version
Architecture: $arch
Maintainer: the fontloop developers <fontloop@example.invalid>
Installed-Size: $(du -sk --exclude=DEBIAN "$root" | cut -f1)
Depends: $depends, curl, openssl
Section: fonts
Priority: optional
Description: installed fonts for web applications in the browser
 fontloop is a small background service that lets a web application in the
 user's browser use the fonts installed on the computer, where the browser
 has no local-font API of its own. It listens on 127.0.0.1 only and answers
 requests signed with the user's key: the list of installed font faces and
 one font file's bytes.
 .
 It runs as a systemd user service: systemctl --user enable --now fontloop.
 fontloop-key prints the key that the web application signs with;
 fontloop-check says whether the service answers.
CONTROL

deb=build-deb/fontloop_${version}_${arch}.deb
rm -f "$deb"
dpkg-deb --root-owner-group --build "$root" "$deb" >/dev/null
echo "package-debian: $deb"
dpkg-deb --info "$deb" | sed -n '/Package:/,$p'
dpkg-deb --contents "$deb"
