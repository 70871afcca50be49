# A fresh Debian 12 root, as a machine or a container would start: made with
# mmdebstrap, and a way to run commands in it by chroot. Sourced by
# scripts/fresh-check.sh and scripts/debian-package-test.sh; needs root.

# Builds a minimal Debian 12 (minbase) root in the directory $1, which must
# not exist yet or be empty; it keeps the host's network settings.
make_fresh_root() {
  local root=$1
  mmdebstrap --quiet --variant=minbase bookworm "$root" \
    "deb http://deb.debian.org/debian bookworm main" \
    "deb http://deb.debian.org/debian bookworm-updates main" \
    "deb http://deb.debian.org/debian-security bookworm-security main"
  # What a container runtime gives every machine: the host's name servers and
  # a name for localhost.
  rm -f "$root/etc/resolv.conf"
  cat /etc/resolv.conf >"$root/etc/resolv.conf"
  # A network that reaches the internet through a TLS-inspecting proxy has its
  # certificate authority added to every machine, in the local folder that
  # update-ca-certificates reads when ca-certificates is installed; the root
  # gets what this host has there (usually nothing).
  if compgen -G "/usr/local/share/ca-certificates/*.crt" >/dev/null; then
    mkdir -p "$root/usr/local/share/ca-certificates"
    cp /usr/local/share/ca-certificates/*.crt "$root/usr/local/share/ca-certificates/"
  fi
  printf '127.0.0.1\tlocalhost\n::1\tlocalhost ip6-localhost ip6-loopback\n' >"$root/etc/hosts"
}

# Makes a work folder for a root, $FRESH_DIR/fontloop-$1.XXXXXX (FRESH_DIR
# defaults to /var/tmp), and sets `work` to it and `root` to the root's place
# in it. When the script ends, however it ends, the folder is removed (unless
# FRESH_KEEP=1) and the tool $1 says whether it passed, and after how long
# since SECONDS was last set.
begin_fresh_work() {
  fresh_tool=$1
  work=$(mktemp -d "${FRESH_DIR:-/var/tmp}/fontloop-$fresh_tool.XXXXXX")
  root=$work/root
  trap end_fresh_work EXIT
}
end_fresh_work() {
  local status=$?
  if [[ ${FRESH_KEEP:-0} == 1 ]]; then
    echo "$fresh_tool: the root stays in $root"
  else
    rm -rf --one-file-system "$work"
  fi
  if ((status == 0)); then
    printf '%s: passed on a fresh Debian 12 in %d:%02d\n' "$fresh_tool" $((SECONDS / 60)) $((SECONDS % 60))
  else
    printf '%s: FAILED (status %d) after %d:%02d\n' "$fresh_tool" "$status" $((SECONDS / 60)) $((SECONDS % 60))
  fi
}

# Runs the shell command $2 by chroot in the root $1, with an empty
# environment (PATH, HOME and root's name only; no LANG), in private mount and
# process namespaces: /proc, /dev, /sys and a tmpfs /tmp are mounted for it
# alone, and they and every process it left go when it ends, however it ends.
# With ROOT_OFFLINE=1 it also gets a network namespace of its own, holding
# only the loopback interface: no network, and ports of its own.
run_in_root() {
  local root=$1 command=$2 net=()
  [[ ${ROOT_OFFLINE:-0} == 1 ]] && net=(--net)
  unshare --mount --propagation private --pid --fork "${net[@]}" bash -c '
    set -euo pipefail
    root=$1 command=$2
    [[ $3 == 1 ]] && ip link set lo up
    mount -t proc proc "$root/proc"
    mount --rbind /dev "$root/dev"
    mount -t tmpfs -o mode=1777,nosuid,nodev tmpfs "$root/dev/shm"
    mount -t sysfs -o ro sysfs "$root/sys"
    mount -t tmpfs -o mode=1777,nosuid,nodev tmpfs "$root/tmp"
    exec env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root USER=root LOGNAME=root \
      /usr/sbin/chroot "$root" /bin/sh -c "$command"
  ' run-in-root "$root" "$command" "${ROOT_OFFLINE:-0}"
}
