#!/usr/bin/env bash
# Installs what fontloop needs to build, test and demo on Debian 12 (run as root).
set -euo pipefail
packages=(
  cmake ninja-build g++ pkg-config python3 curl procps
  libboost1.81-dev libssl-dev libfreetype-dev libgtest-dev googletest
  fonts-dejavu-core fonts-liberation2 fonttools openssl chromium
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
fi
