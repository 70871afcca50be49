#!/usr/bin/env bash
# Installs what fontloop needs to build, test and demo on Debian 12 (run as root).
set -euo pipefail
packages=(
  cmake ninja-build g++ pkg-config python3 curl procps
  libboost1.81-dev libssl-dev libfreetype-dev libgtest-dev googletest
  fonts-dejavu-core fonts-dejavu-extra fonts-liberation2 fonts-inter-variable fonttools openssl chromium
  iproute2 util-linux
)
bash "$(dirname "$0")/install-missing.sh" "${packages[@]}"
