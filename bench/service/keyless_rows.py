#!/usr/bin/env python3
"""What clients without the key (and signed clients that go) make a running
service hold, one row per run: resident memory from /proc before, during and
after, and the answer time of a fresh signed request meanwhile.

Usage: keyless_rows.py ROW PID [ARGS]   (the service listens on 127.0.0.1:31248;
the key is in FONTLOOP_SIGN_KEY)
  heads N          N connections, each a whole head of 16 fields of 60 KB that
                   announces a body of 1,000,000 bytes and sends one byte of it
  echo KIND ROUNDS 32 connections per round that ask for a request target of
                   1 MB (KIND redirect: /./ and 0x80 bytes; pair: /pair?origin=
                   and '"') and never read
  pipeline N       N connections that pipeline 4 MiB of unsigned requests each and
                   never read, until none takes more;
                   then a fresh signed /font/version
  idle-list N      N idle connections, then a signed /font/list: faces / status
  lists N          N signed /font/list at once: faces / status of each
  pairings N L FN  N idle connections and L loops of GET /pairings, then signed
                   /font/file?fn=FN and /font/list answer times
  resets N         N signed lists, each followed by a reset; then a fresh list
"""
import hashlib
import hmac
import json
import multiprocessing
import os
import secrets
import selectors
import socket
import statistics
import struct
import sys
import threading
import time

PORT = 31248
HOST = "127.0.0.1"


def status_mib(pid, field):
    """A memory figure of /proc/PID/status (VmRSS, VmHWM) in MiB."""
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1]) / 1024
    return 0.0


def rss_mib(pid):
    return status_mib(pid, "VmRSS")


def hwm_mib(pid):
    return status_mib(pid, "VmHWM")


def descriptors(pid):
    return len(os.listdir(f"/proc/{pid}/fd"))


def signed(path):
    key = bytes.fromhex(os.environ["FONTLOOP_SIGN_KEY"])
    t = str(int(time.time()))
    r = secrets.token_hex(8)
    s = hmac.new(key, (path + t + r).encode(), hashlib.sha256).hexdigest()
    return f"t={t}&r={r}&s={s}"


def request(path, extra="", timeout=30.0):
    """One signed GET on a connection of its own: (status, seconds, body);
    status is what went wrong instead when no whole answer came: "timeout",
    "closed" (no byte of an answer) or the socket error's name."""
    query = signed(path) + (f"&{extra}" if extra else "")
    data = f"GET {path}?{query} HTTP/1.1\r\nHost: {HOST}:{PORT}\r\nConnection: close\r\n\r\n".encode()
    t0 = time.monotonic()
    try:
        with socket.create_connection((HOST, PORT), timeout=timeout) as s:
            s.sendall(data)
            chunks = []
            while True:
                left = timeout - (time.monotonic() - t0)
                if left <= 0:
                    return "timeout", time.monotonic() - t0, b""
                s.settimeout(left)
                c = s.recv(1 << 16)
                if not c:
                    break
                chunks.append(c)
    except TimeoutError:
        return "timeout", time.monotonic() - t0, b""
    except OSError as e:
        return type(e).__name__, time.monotonic() - t0, b""
    elapsed = time.monotonic() - t0
    raw = b"".join(chunks)
    head, _, body = raw.partition(b"\r\n\r\n")
    try:
        status = int(head.split(b" ", 2)[1])
    except (IndexError, ValueError):
        status = "closed" if not raw else "unreadable"
    if b"transfer-encoding: chunked" in head.lower():
        body = dechunk(body)
    return status, elapsed, body


def dechunk(body):
    """The body of a chunked answer; what a cut answer holds up to the cut."""
    out, at = [], 0
    while True:
        end = body.find(b"\r\n", at)
        if end < 0:
            break
        try:
            size = int(body[at:end].split(b";")[0], 16)
        except ValueError:
            break
        if size == 0:
            break
        out.append(body[end + 2:end + 2 + size])
        at = end + 2 + size + 2
    return b"".join(out)


def faces(body):
    try:
        value = json.loads(body)
    except ValueError:
        return "-"
    return str(len(value)) if isinstance(value, list) else "-"


def connect_many(n):
    held = []
    for _ in range(n):
        try:
            s = socket.create_connection((HOST, PORT), timeout=5)
        except OSError:
            break
        s.setblocking(False)
        held.append(s)
    return held


def push(socks, data, stall=3.0, limit=120.0, listen=True):
    """Sends DATA on every socket without blocking, until all is sent or no
    socket took a byte for STALL seconds. Returns (whole, closed, answered):
    sockets that took all, that the peer closed or reset, and that got an
    answer's first bytes (recorded by status code). Without LISTEN, not a
    byte is read."""
    sel = selectors.DefaultSelector()
    left = {}
    for s in socks:
        left[s] = memoryview(data)
        sel.register(s, selectors.EVENT_WRITE | (selectors.EVENT_READ if listen else 0))
    whole, closed, answered, heard = 0, 0, {}, set()
    start = last = time.monotonic()
    while sel.get_map() and time.monotonic() - last < stall and time.monotonic() - start < limit:
        for key, ev in sel.select(0.2):
            s = key.fileobj
            if ev & selectors.EVENT_READ:
                try:
                    c = s.recv(64)
                except OSError:
                    c = b""
                if not c:
                    closed += 1
                    sel.unregister(s)
                    continue
                if s not in heard:  # count each connection's first answer only
                    heard.add(s)
                    code = c.split(b" ", 2)[1].decode(errors="replace") if c.startswith(b"HTTP/") else "?"
                    answered[code] = answered.get(code, 0) + 1
                sel.modify(s, selectors.EVENT_WRITE) if left[s] else sel.unregister(s)
                continue
            try:
                sent = s.send(left[s][: 1 << 18])
            except BlockingIOError:
                continue
            except OSError:
                closed += 1
                sel.unregister(s)
                continue
            last = time.monotonic()
            left[s] = left[s][sent:]
            if not left[s]:
                whole += 1
                # Still listen for an answer or a close, send nothing more.
                sel.modify(s, selectors.EVENT_READ) if listen else sel.unregister(s)
    sel.close()
    return whole, closed, answered


def close_all(socks, reset=False):
    for s in socks:
        if reset:
            s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        s.close()


def settle(pid, seconds=2.0):
    time.sleep(seconds)
    return rss_mib(pid)


def row_heads(pid, n):
    head = "POST /font/list HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 1000000\r\n"
    for i in range(16):
        head += f"X-Fill-{i}: " + "f" * 60000 + "\r\n"
    data = (head + "\r\n").encode() + b"x"
    before = rss_mib(pid)
    socks = connect_many(n)
    whole, closed, answered = push(socks, data)
    time.sleep(1)
    during, peak = rss_mib(pid), hwm_mib(pid)
    status, took, _ = request("/font/version", timeout=10)
    close_all(socks)
    after = settle(pid)
    print(f"{len(socks)} heads of 16x60 KB waiting for bodies: resident {before:.0f} MiB before, {during:.0f} MiB during"
          f" (peak {peak:.0f}), {after:.0f} MiB after; {whole} sent whole, answers {answered or 'none'},"
          f" {closed} closed by the service; a fresh signed /font/version {status} in {took * 1000:.1f} ms")


def row_echo(pid, kind, rounds):
    if kind == "redirect":
        data = b"GET /./" + b"\x80" * 1000000 + b" HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"
    else:
        data = (b"GET /pair?origin=" + b'"' * 1000000 + f" HTTP/1.1\r\nHost: {HOST}:{PORT}\r\n\r\n".encode())
    start = rss_mib(pid)
    cells = []
    for _ in range(rounds):
        socks = connect_many(32)
        for s in socks:  # the answer stays in the service, not in this side's buffer
            s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        _, _, answered = push(socks, data)
        time.sleep(1)
        during = rss_mib(pid)
        close_all(socks)
        cells.append(f"{during:.0f} during / {settle(pid, 1.5):.0f} after ({answered or 'no answer'})")
    print(f"32 non-reading {kind} echo requests of 1 MB, {rounds} rounds: resident {start:.0f} MiB at start; "
          + "; ".join(f"round {i + 1}: {c} MiB" for i, c in enumerate(cells)))


def row_pipeline(pid, n):
    one = b"GET /font/version?t=1&r=2&s=3 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"
    data = one * ((4 << 20) // len(one))
    socks = connect_many(n)
    for s in socks:
        s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    # Until no connection takes more: each then waits for its client to read.
    whole, closed, _ = push(socks, data, 3.0, 120.0, listen=False)
    fds = descriptors(pid)
    results = [request("/font/version", timeout=10) for _ in range(3)]
    close_all(socks)
    cells = ", ".join(f"{st} in {t * 1000:.0f} ms" for st, t, _ in results)
    print(f"{len(socks)} connections pipelining unsigned requests, never reading ({whole} sent all 4 MiB,"
          f" {closed} closed; {fds} descriptors in the service):"
          f" fresh signed /font/version: {cells}")


def row_idle_list(pid, n):
    socks = connect_many(n)
    time.sleep(1)
    fds = descriptors(pid)
    st, took, body = request("/font/list", timeout=30)
    close_all(socks)
    print(f"{len(socks)} idle connections ({fds} descriptors in the service): a signed /font/list {faces(body)} faces"
          f" / {st} in {took * 1000:.0f} ms")


def row_lists(pid, n):
    out = [None] * n

    def one(i):
        out[i] = request("/font/list", timeout=60)

    threads = [threading.Thread(target=one, args=(i,)) for i in range(n)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    print(f"{n} signed lists at once: faces / status " + ", ".join(f"{faces(b)}/{st}" for st, _, b in out))


def pairings_loops(loops, stop, counts):
    """LOOPS threads asking GET /pairings one after another until STOP is set;
    run in a process of its own, so that they do not hold the measuring
    client's interpreter lock."""
    req = f"GET /pairings HTTP/1.1\r\nHost: {HOST}:{PORT}\r\nConnection: close\r\n\r\n".encode()

    def loop():
        while not stop.is_set():
            try:
                with socket.create_connection((HOST, PORT), timeout=10) as s:
                    s.sendall(req)
                    while s.recv(1 << 16):
                        pass
                with counts.get_lock():
                    counts[0] += 1
            except OSError:
                with counts.get_lock():
                    counts[1] += 1

    threads = [threading.Thread(target=loop) for _ in range(loops)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()


def file_times(fn, k=7):
    times, codes = [], set()
    for _ in range(k):
        st, took, _ = request("/font/file", f"fn={fn}", timeout=30)
        times.append(took * 1000)
        codes.add(st)
    return f"median {statistics.median(times):.1f} ms, max {max(times):.1f} ms ({'/'.join(map(str, sorted(codes)))})"


def list_times(k=3):
    runs = [request("/font/list", timeout=60) for _ in range(k)]
    times = [t * 1000 for _, t, _ in runs]
    return f"median {statistics.median(times):.0f} ms ({'/'.join(sorted({str(st) for st, _, _ in runs}))})"


def row_pairings(pid, n, loops, fn):
    quiet, quiet_list = file_times(fn), list_times()
    socks = connect_many(n)
    time.sleep(1)
    stop, counts = multiprocessing.Event(), multiprocessing.Array("l", 2)
    loader = multiprocessing.Process(target=pairings_loops, args=(loops, stop, counts))
    loader.start()
    time.sleep(1)
    loaded, loaded_list = file_times(fn), list_times()
    stop.set()
    loader.join(30)
    close_all(socks)
    print(f"signed /font/file alone: {quiet}; among {len(socks)} idle connections and {loops} loops of GET /pairings"
          f" ({counts[0]} answered, {counts[1]} failed): {loaded}; a signed list alone {quiet_list}, among them {loaded_list}")


def row_resets(pid, n):
    quiet = [request("/font/list")[1] * 1000 for _ in range(3)]
    socks = []
    for _ in range(n):
        s = socket.create_connection((HOST, PORT))
        s.sendall(f"GET /font/list?{signed('/font/list')} HTTP/1.1\r\nHost: {HOST}:{PORT}\r\n\r\n".encode())
        socks.append(s)
    close_all(socks, reset=True)
    st, took, body = request("/font/list", timeout=120)
    print(f"a signed list alone: median {statistics.median(quiet):.0f} ms; after {n} signed lists each followed by a"
          f" reset: a fresh list {faces(body)} faces / {st} in {took * 1000:.0f} ms")


def main():
    row, pid, args = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
    rows = {
        "heads": lambda: row_heads(pid, int(args[0])),
        "echo": lambda: row_echo(pid, args[0], int(args[1])),
        "pipeline": lambda: row_pipeline(pid, int(args[0])),
        "idle-list": lambda: row_idle_list(pid, int(args[0])),
        "lists": lambda: row_lists(pid, int(args[0])),
        "pairings": lambda: row_pairings(pid, int(args[0]), int(args[1]), args[2]),
        "resets": lambda: row_resets(pid, int(args[0])),
    }
    rows[row]()


if __name__ == "__main__":
    main()
