#!/usr/bin/env bash
# Shows that the test command passes on a fresh Debian 12, as CI runs it:
# builds a minimal Debian 12 root with mmdebstrap, clones this repository
# into it (the committed HEAD of this checkout, or the given ref), and runs
# .ci/run there by chroot with an empty environment (PATH, HOME and the user's
# name only; no LANG). A developer's tool, not part of the test command.
#
#   scripts/fresh-check.sh [REF]        as root; needs network and about 6 GB
#
# The run gets private mount and process namespaces: /proc, /dev, /sys and
# a tmpfs /tmp are mounted for it alone, and they and every process it left
# go when it ends, however it ends. The root, under $FRESH_DIR (/var/tmp), is
# removed afterwards unless FRESH_KEEP=1. The chroot keeps the host's network,
# which its apt and npm need, so the service's ports must be free on the host.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
source scripts/fresh-root.sh

((EUID == 0)) || { echo "fresh-check: run it as root" >&2; exit 1; }
rev=$(git rev-parse --verify "${1:-HEAD}^{commit}")
if [[ -z ${1:-} ]] && ! git diff --quiet HEAD; then
  echo "fresh-check: uncommitted changes are not part of the check"
fi
bash scripts/install-missing.sh mmdebstrap python3
python3 scripts/check-ports.py

SECONDS=0
begin_fresh_work fresh-check

echo "fresh-check: building a minimal Debian 12 root in $root"
make_fresh_root "$root"
printf 'fresh-check: root ready after %ds\n' $SECONDS

echo "fresh-check: cloning $rev"
git clone --quiet --no-hardlinks "$top" "$root/root/fontloop"
git -C "$root/root/fontloop" checkout --quiet --detach "$rev"

echo "fresh-check: running .ci/run"
run_in_root "$root" "cd /root/fontloop && exec ./.ci/run"
echo "fresh-check: disk use after the run:"
du -sh "$root" "$root/root/fontloop"/{build,build-asan,build-windows,web/node_modules} 2>/dev/null || true
