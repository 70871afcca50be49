#!/usr/bin/python3
"""Checks that the service's fixed ports are free on 127.0.0.1.

The end-to-end tests start the real service, which serves on the first free
port of its list, and then talk to that port. With another program on it
(most often the demo's service) they would talk to the wrong service and fail
in confusing ways, so this names what holds each taken port and exits 1.
With --list it prints the ports, comma-separated, and checks nothing.
"""
import errno
import os
import socket
import sys

PORTS = (31248, 32496, 34992, 39984, 49968)


def is_free(port):
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        try:
            s.bind(("127.0.0.1", port))
        except OSError as error:
            if error.errno == errno.EADDRINUSE:
                return False
            raise
    return True


def listening_inodes(port):
    """The socket inodes listening on the port, from /proc/net/tcp and tcp6."""
    inodes = set()
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        try:
            with open(table) as f:
                next(f)
                for line in f:
                    fields = line.split()
                    local_port = int(fields[1].rsplit(":", 1)[1], 16)
                    if local_port == port and fields[3] == "0A":  # LISTEN
                        inodes.add(fields[9])
        except OSError:
            pass
    return inodes


def owners(inodes):
    """Process ids that hold one of the socket inodes."""
    wanted = {f"socket:[{inode}]" for inode in inodes}
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            fd_dir = f"/proc/{pid}/fd"
            if any(os.readlink(os.path.join(fd_dir, fd)) in wanted for fd in os.listdir(fd_dir)):
                found.append(int(pid))
        except OSError:
            continue
    return found


def describe(pid):
    def read(name):
        try:
            with open(f"/proc/{pid}/{name}", "rb") as f:
                return f.read().decode(errors="replace")
        except OSError:
            return ""

    command = read("cmdline").replace("\0", " ").strip() or read("comm").strip()
    try:
        cwd = os.readlink(f"/proc/{pid}/cwd")
    except OSError:
        cwd = ""
    text = f"process {pid} ({command}"
    if cwd:
        text += f", working directory {cwd}"
    text += ")"
    if "fontloop" in command and os.path.basename(cwd) == "demo":
        text += ": is scripts/demo.sh running?"
    elif "fontloop" in command:
        text += ": another fontloop service"
    return text


def main():
    if sys.argv[1:] == ["--list"]:
        print(",".join(map(str, PORTS)))
        return 0
    taken = [port for port in PORTS if not is_free(port)]
    for port in taken:
        holders = owners(listening_inodes(port))
        what = "; ".join(describe(pid) for pid in holders) or "a socket whose owner is not visible here"
        print(f"port {port} is taken by {what}", file=sys.stderr)
    if taken:
        print("The end-to-end tests need the ports " + ", ".join(map(str, PORTS)) + " free on 127.0.0.1. "
              "Stop what holds them, or run the tests in a network namespace of their own: "
              "unshare -n bash -c 'ip link set lo up; bash scripts/test.sh'", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
