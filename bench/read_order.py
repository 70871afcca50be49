#!/usr/bin/env python3
"""What a cold list's reads would cost on a spinning disk, from the order in
which the service asked for them.

  read_order.py TRACE

TRACE is `strace -f -y -e trace=fadvise64,pread64` of the service during
one list whose files were out of the cache (bench/read_order.sh takes it).
Each request is placed on the disk by the file's extents (filefrag), and a
model disk serves it: 150 MB/s, a seek of 1 ms + 7 ms x sqrt(distance /
disk) + half a turn at 7,200 rpm, or, within 1 MiB ahead, only the time the
platter takes to pass the bytes in between. The list's requests (the advice
reads a file's first block, so the read of it that follows is no disk
request) are served with 20 in flight, in the order of their places ahead
of the head (C-LOOK, as the system's and the disk's schedulers do), and with
4 in flight (the workers' own reads, no files asked for ahead); they are
set against reading every file whole in the scan's order, one at a time.
Twice over: with the files where they are, and laid out one after another
in the scan's order, as a folder written in one go may be.
"""
import os
import re
import subprocess
import sys

RATE = 150e6
ROTATION_MS = 60_000 / 7_200 / 2


def requests(trace):
    """(path, offset, length) of each fadvise64 and pread64, in the order asked."""
    out, pending = [], {}
    call = re.compile(r'(\d+)\s+(fadvise64|pread64)\(\d+<([^>]+)>, (.*)')
    resumed = re.compile(r'(\d+)\s+<\.\.\. pread64 resumed>.*, (\d+), (\d+)\)\s*=')
    for line in open(trace):
        m = call.match(line)
        if m:
            pid, name, path, rest = m.groups()
            if name == 'fadvise64':
                offset, length = (int(x) for x in rest.split(',')[:2])
                out.append((path, offset, length, True))
                continue
            done = re.search(r', (\d+), (\d+)\)\s*=', rest)
            if done:
                out.append((path, int(done.group(2)), int(done.group(1)), False))
            else:
                pending[pid] = path
            continue
        m = resumed.match(line)
        if m and m.group(1) in pending:
            out.append((pending.pop(m.group(1)), int(m.group(3)), int(m.group(2)), False))
    return out


def extents(path):
    """(first logical block, last, first physical block) of each extent, 4 KiB blocks."""
    text = subprocess.run(['filefrag', '-v', '-b4096', path], capture_output=True, text=True).stdout
    found = []
    for line in text.splitlines():
        m = re.match(r'\s*\d+:\s+(\d+)\.\.\s*(\d+):\s+(\d+)\.\.\s*\d+:', line)
        if m:
            found.append(tuple(int(x) for x in m.groups()))
    return found


def seek_ms(distance, disk):
    if distance == 0:
        return 0.0
    if distance < 2**20:
        return distance / RATE * 1000
    return 1.0 + 7.0 * (distance / disk) ** 0.5 + ROTATION_MS


def serve(reqs, in_flight, disk):
    """Seconds to serve (place, bytes) requests asked in this order."""
    head, ms, i, pending = 0, 0.0, 0, []
    while i < len(reqs) or pending:
        while i < len(reqs) and len(pending) < in_flight:
            pending.append(reqs[i])
            i += 1
        ahead = [r for r in pending if r[0] >= head]
        r = min(ahead) if ahead else min(pending)
        pending.remove(r)
        ms += seek_ms(abs(r[0] - head), disk) + r[1] / RATE * 1000
        head = r[0] + r[1]
    return ms / 1000


def main():
    asked = requests(sys.argv[1])
    advised, disk_reqs = set(), []
    for path, offset, length, advice in asked:
        if advice:
            advised.add(path)
            disk_reqs.append((path, offset, max(length, 4096)))
        elif not (offset == 0 and length <= 8192 and path in advised):
            disk_reqs.append((path, offset, length))
    order = list(dict.fromkeys(p for p, _, _, _ in asked))
    sizes = {p: os.path.getsize(p) for p in order}
    where = {p: extents(p) for p in order}
    disk = 256 * 2**30

    def place(path, offset):
        block = offset // 4096
        for first, last, physical in where[path]:
            if first <= block <= last:
                return (physical + block - first) * 4096 + offset % 4096
        return None

    placed = [(place(p, o), n) for p, o, n in disk_reqs]
    placed = [r for r in placed if r[0] is not None]
    whole = [(physical * 4096, (last - first + 1) * 4096) for p in order for first, last, physical in where[p]]
    start, at = {}, 0
    for p in order:
        start[p] = at
        at += sizes[p]
    packed = [(start[p] + o, n) for p, o, n in disk_reqs]
    packed_whole = [(start[p], sizes[p]) for p in order]
    print(f'{len(order)} files, {sum(sizes.values()) / 2**20:.0f} MiB; the list asks the disk {len(disk_reqs)} times '
          f'for {sum(n for _, _, n in disk_reqs) / 2**20:.1f} MiB')
    for name, reqs, files in (('where the files are', placed, whole), ('laid out in order', packed, packed_whole)):
        print(f'{name}: list, 20 in flight {serve(reqs, 20, disk):.1f} s; 4 in flight {serve(reqs, 4, disk):.1f} s; '
              f'every file whole in order {serve(files, 1, disk):.1f} s')


if __name__ == '__main__':
    main()
