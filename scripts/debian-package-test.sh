#!/usr/bin/env bash
# Installs the Debian package on a fresh Debian 12 root, runs it as a user's
# systemd unit would, and removes it again. A developer's tool, not part of
# the test command: it needs root and the network (apt-get in the root).
#
#   scripts/debian-package-test.sh [PACKAGE.deb]
#
# Without a package it makes one first (scripts/package-debian.sh). The root
# is a copy of a minimal Debian 12 root kept in $FRESH_DIR (/var/tmp), made
# with mmdebstrap the first time (or again with FRESH_ROOT_NEW=1); the copy
# is removed afterwards unless FRESH_KEEP=1. In the copy:
#  1. online: apt-get installs the tools of the test (systemd for
#     systemd-analyze, curl, openssl, the DejaVu fonts under /usr/share/fonts),
#     makes the user alice with a font of her own in ~/.local/share/fonts,
#     notes every file there is, and installs the package with
#     `apt-get install ./fontloop_….deb`, which fetches its dependencies;
#  2. offline, with ports of its own: ldd finds every library of the service
#     (its engine in /usr/lib/fontloop); `systemd-analyze --user verify` on
#     the unit; the unit's start commands run as alice, the way her systemd would
#     run them; the service must answer requests signed with the key that
#     `fontloop-key` prints (and refuse another key), list the system's font
#     and alice's, serve her font file, and keep its lock in her state folder;
#  3. offline: `apt-get remove`; `apt-get install` again and `apt-get purge`
#     (removed, the package is forgotten: there is nothing left to purge);
#     then `apt-get autoremove --purge`: no file of the package may be left,
#     and the root must hold exactly the files it held before the package
#     came, but alice's key and state folder.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/fresh-root.sh

((EUID == 0)) || { echo "debian-package-test: run it as root" >&2; exit 1; }
SECONDS=0
say() { echo "debian-package-test: $*"; }

if (($# > 0)); then
  deb=$(realpath "$1")
else
  made=$(bash scripts/package-debian.sh | sed -n 's/^package-debian: //p')
  deb=$(realpath "$made")
fi
say "package $deb"
bash scripts/install-missing.sh mmdebstrap iproute2 util-linux

base=${FRESH_DIR:-/var/tmp}/fontloop-root-bookworm
if [[ ${FRESH_ROOT_NEW:-0} == 1 || ! -f $base/.complete ]]; then
  say "making a minimal Debian 12 root in $base (kept for later runs)"
  rm -rf --one-file-system "$base"
  mkdir -p "$base"
  make_fresh_root "$base"
  touch "$base/.complete"
fi
begin_fresh_work debian-package-test
cp -a "$base" "$root"
rm -f "$root/.complete"
install -d -m 0700 "$root/root/test"
cp "$deb" "$root/root/test/"
package=/root/test/$(basename "$deb")

# What every step in the root begins with.
cat >"$root/root/test/common.sh" <<'EOF'
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
say() { echo "debian-package-test: $*"; }
fail() { echo "debian-package-test: FAILED: $*" >&2; exit 1; }
user=alice
home=/home/alice
# Runs a command as alice, in the environment her systemd user manager gives
# its services; the command keeps the process of whoever starts it.
as_alice=(setpriv --reuid="$user" --regid="$user" --init-groups --
  env -i HOME="$home" USER="$user" LOGNAME="$user" PATH=/usr/local/bin:/usr/bin:/bin
  XDG_RUNTIME_DIR=/run/user/1000)
as_alice() { "${as_alice[@]}" "$@"; }
# Every file and folder of the root, but the package manager's own records,
# caches and logs, and the test's.
all_files() {
  find / -xdev \( -path /proc -o -path /sys -o -path /dev -o -path /tmp -o -path /run/user -o -path /root/test \
    -o -path /var/lib/dpkg -o -path /var/lib/apt -o -path /var/cache -o -path /var/log \) -prune -o -print | sort
}
EOF

# 1. Online: the test's tools, alice and her font, the list of every file,
# then the package, whose dependencies apt fetches.
cat >"$root/root/test/install.sh" <<'EOF'
. /root/test/common.sh
apt-get update -qq
apt-get install -y -qq --no-install-recommends systemd curl openssl fonts-dejavu-core >/dev/null
useradd --create-home --uid 1000 --shell /bin/bash "$user"
install -d -o "$user" -g "$user" -m 0700 /run/user/1000
# A font of alice's own, where a desktop's font installer puts it.
cd /root/test
apt-get download -qq fonts-liberation2 2>/dev/null
dpkg-deb -x fonts-liberation2_*.deb liberation
as_alice mkdir -p "$home/.local/share/fonts"
install -o "$user" -g "$user" -m 0644 liberation/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf \
  "$home/.local/share/fonts/"
all_files >/root/test/files-before
say "apt-get install $1"
apt-get install -y --no-install-recommends "$1"
dpkg -L fontloop >/root/test/package-files
EOF

# 2. Offline: the unit, and the service run as alice's systemd runs it.
cat >"$root/root/test/run.sh" <<'EOF'
. /root/test/common.sh
# The service finds its engine in the package, and every library it needs.
for file in /usr/bin/fontloop /usr/lib/fontloop/libfontengine.so; do
  ! ldd "$file" | grep 'not found' || fail "$file lacks a library"
done
engine=$(ldd /usr/bin/fontloop | sed -n 's/^\s*libfontengine\.so => \(\S*\) .*/\1/p')
[[ $(realpath "$engine") == /usr/lib/fontloop/libfontengine.so ]] || fail "the service's engine is '$engine'"
say "ldd: /usr/bin/fontloop takes libfontengine.so from $engine"
unit=/usr/lib/systemd/user/fontloop.service
say "systemd-analyze --user verify $unit"
as_alice systemd-analyze --user verify "$unit"

# The unit's start commands: a user unit without WorkingDirectory= runs in
# the user's home; the test knows no specifiers and no command prefixes.
! grep -Eq '^(WorkingDirectory|Environment|EnvironmentFile|Exec[A-Za-z]*)=.*%' "$unit" ||
  fail "the unit uses a specifier that this test does not know"
! grep -q '^WorkingDirectory=' "$unit" || fail "the unit sets WorkingDirectory=, which this test does not do"
mapfile -t before < <(sed -n 's/^ExecStartPre=//p' "$unit")
start=$(sed -n 's/^ExecStart=//p' "$unit")
[[ -n $start && $start != [-@:+!]* ]] || fail "no plain ExecStart= in the unit"
for command in "${before[@]}"; do
  say "ExecStartPre=$command (as alice)"
  as_alice sh -c 'cd "$HOME" && exec '"$command"
done
say "ExecStart=$start (as alice)"
"${as_alice[@]}" sh -c 'cd "$HOME" && exec '"$start" >/root/test/service.out 2>/root/test/service.err &
service=$!
stop() { kill "$service" 2>/dev/null && wait "$service" 2>/dev/null || true; }
trap stop EXIT
for _ in $(seq 100); do
  curl -s -o /dev/null http://127.0.0.1:31248/ && break
  kill -0 "$service" 2>/dev/null || fail "the service ended: $(cat /root/test/service.err)"
  sleep 0.1
done
say "the service's standard error:"
sed 's/^/  /' /root/test/service.err

key=$(as_alice fontloop-key)
say "fontloop-key printed a key of ${#key} characters"
[[ $key =~ ^[0-9a-f]{32}$ ]] || fail "fontloop-key printed '$key'"
[[ $(stat -c '%a %U' "$home/.config/fontloop/key") == "600 $user" ]] || fail "the key file is $(stat -c '%a %U' "$home/.config/fontloop/key")"
[[ $(<"$home/.config/fontloop/key") == "$key" ]] || fail "the key file does not hold the printed key"
[[ $(as_alice fontloop-key) == "$key" ]] || fail "a second fontloop-key printed another key"

state=$home/.local/state/fontloop
[[ $(readlink "/proc/$service/cwd") == "$state" ]] || fail "the service runs in $(readlink "/proc/$service/cwd")"
[[ $(<"$state/plop.lock") == "$service" ]] || fail "$state/plop.lock does not hold the service's process id"
[[ $(stat -c '%U' "$state") == "$user" ]] || fail "the state folder belongs to $(stat -c '%U' "$state")"

# GET PATH [QUERY] with key $key: the status, then the body in /root/test/body.
get() {
  local t r s
  t=$(date +%s)
  r=$(od -An -N8 -tx1 /dev/urandom | tr -d ' \n')
  s=$(printf '%s' "$1$t$r" | openssl dgst -sha256 -mac HMAC -macopt "hexkey:$key" -r | cut -d' ' -f1)
  curl -s -o /root/test/body -w '%{http_code}' "http://127.0.0.1:31248$1?t=$t&r=$r&s=$s${2:+&$2}"
}
status=$(get /font/version)
[[ $status == 200 && $(</root/test/body) == '"v'*'"' ]] || fail "/font/version: $status $(</root/test/body)"
say "/font/version with the printed key: $status $(</root/test/body)"
status=$(key=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n') get /font/version)
[[ $status != 200 ]] || fail "/font/version answered a request signed with another key"
say "/font/version with another key: $status $(</root/test/body)"

status=$(get /font/list)
[[ $status == 200 ]] || fail "/font/list: $status $(</root/test/body)"
say "/font/list: $status, $(grep -o '"Path":' /root/test/body | wc -l) faces"
cp /root/test/body /root/test/body.list
for path in /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf "$home/.local/share/fonts/LiberationSans-Regular.ttf"; do
  grep -q "\"Path\":\"$path\"" /root/test/body || fail "/font/list does not list $path"
  say "  lists $path"
done
status=$(get /font/file fn=LiberationSans-Regular.ttf)
[[ $status == 200 ]] && cmp -s /root/test/body "$home/.local/share/fonts/LiberationSans-Regular.ttf" ||
  fail "/font/file does not serve alice's font: $status"
say "/font/file?fn=LiberationSans-Regular.ttf: $status, alice's file"

faces=$(grep -o '"Path":' /root/test/body.list | wc -l)
check=$(as_alice fontloop-check) || fail "fontloop-check failed while the service runs: $check"
[[ $check == "fontloop v"*" answers on 127.0.0.1:31248 with your key: $faces faces." ]] ||
  fail "fontloop-check said: $check"
say "fontloop-check: $check"
stop
trap - EXIT
if check=$(as_alice fontloop-check); then fail "fontloop-check passed with no service: $check"; fi
[[ $check == *"not running"*"systemctl --user enable --now fontloop"* ]] || fail "fontloop-check said: $check"
say "fontloop-check with the service stopped: $(echo "$check" | head -n 1)"
EOF

# 3. Offline: the package goes, alice's key and state folder stay.
cat >"$root/root/test/remove.sh" <<'EOF'
. /root/test/common.sh
left() {
  local path
  while IFS= read -r path; do
    if [[ -e $path || -L $path ]] && ! [[ -d $path && ! -L $path ]]; then echo "$path"; fi
  done </root/test/package-files
  for path in /usr/lib/fontloop /usr/share/doc/fontloop; do [[ ! -e $path ]] || echo "$path"; done
}
say "apt-get remove fontloop"
apt-get remove -y fontloop
[[ -z $(left) ]] || fail "apt-get remove left: $(left)"
say "  state of the package: $(dpkg-query -W -f='${db:Status-Abbrev}' fontloop 2>/dev/null || echo gone)"
[[ -f $home/.config/fontloop/key && -d $home/.local/state/fontloop ]] || fail "apt-get remove took alice's key or state"
# The package has no configuration files, so that dpkg forgets it on removal
# and apt-get has nothing to purge: purging is tried on it installed again.
say "apt-get install $1 again (its dependencies are still there), then apt-get purge fontloop"
apt-get install -y -qq --no-install-recommends "$1" >/dev/null
apt-get purge -y fontloop
say "apt-get autoremove --purge: the dependencies that came with the package"
apt-get autoremove --purge -y
! dpkg-query -W -f='${db:Status-Abbrev}' fontloop 2>/dev/null | grep -q '^[ir]' || fail "dpkg still knows fontloop"
[[ -z $(left) ]] || fail "apt-get purge left: $(left)"
all_files >/root/test/files-after
added=$(comm -13 /root/test/files-before /root/test/files-after)
gone=$(comm -23 /root/test/files-before /root/test/files-after)
[[ -z $gone ]] || fail "gone since before the package: $gone"
unexpected=$(grep -v -e "^$home/\.config\(/fontloop\(/key\)\?\)\?\$" -e "^$home/\.local/state\(/fontloop\(/.*\)\?\)\?\$" <<<"$added" || true)
[[ -z $unexpected ]] || fail "left after purge: $unexpected"
say "left since before the package, all alice's:"
sed 's/^/  /' <<<"$added"
EOF

say "1. installing the test's tools and the package (online)"
run_in_root "$root" "exec bash /root/test/install.sh $package" </dev/null
say "2. running the unit's commands as a user (offline)"
ROOT_OFFLINE=1 run_in_root "$root" "exec bash /root/test/run.sh" </dev/null
say "3. removing the package (offline)"
ROOT_OFFLINE=1 run_in_root "$root" "exec bash /root/test/remove.sh $package" </dev/null
