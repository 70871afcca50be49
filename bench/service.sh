#!/usr/bin/env bash
# The service over HTTP, side by side with nginx on loopback:
#   - signed /font/version requests per second with wrk at 1, 16 and 256
#     connections, against nginx returning the same 8-byte body;
#   - idle resident memory, and the time from start to listening;
#   - /font/list over the bench corpus, best of 7, against its warm floor
#     (bench_list_floor: every file read into one reused buffer, every face
#     opened with one FreeType library), the minimal FreeType program and
#     fc-scan, with the service's peak resident memory; then /font/faces,
#     best of 7, against the list;
#   - /font/file of the largest corpus file at 1 and 16 connections against
#     nginx (sendfile on) serving the same file;
#   - the list at about 10,000 font files (the corpus repeated in nested
#     directories): time and peak memory;
#   - 2,000 idle connections: the service's resident memory and threads, and
#     the time a fresh request then takes;
#   - clients without the key (attack): 500, 2,000 and 5,000 connections that
#     each send half a request head, or an unsigned but whole /font/list, and
#     500 and 2,000 that each send just under 1 MiB of head and wait: the service's
#     threads and resident memory while they hold, the time of a fresh signed
#     list meanwhile, and the memory once they are gone and three lists ran;
#     idle connections at a descriptor limit of 1,024 and a fresh request;
#   - 20 signed lists at once against one (lists): peak resident memory, and
#     the resident memory a second after one list against before it;
#   - what clients without the key make the service hold (keyless), each
#     row with a service of its own: resident memory before, during and after
#     1,000 heads of 16 fields of 60 KB waiting for their bodies and 3 rounds
#     of 32 non-reading requests whose answer would echo 1 MB of target; a
#     fresh signed request at a descriptor limit of 64 among connections that
#     pipeline and never read; a signed list's faces / status at a limit of
#     256 among 400 idle connections and 8 lists at once at a limit of 32; a
#     signed /font/file among 5,000 idle connections and 32 loops of
#     GET /pairings; a fresh list after 200 signed lists each reset;
#   - nginx beside the service, both pinned to the same processors (taskset),
#     wrk on others: signed /font/version against a static file of the same
#     body at 1, 2, 16 and 64 connections, one connection's median latency,
#     and /font/file against the same file from nginx, each twice in turns;
#   - the list with the page cache dropped (cold) against cat(1) of the same
#     files one after another, cold, best of 3 each; and the warm list on one
#     core (taskset) against two, for what more cores give.
# Usage: bench/service.sh [version|list|file|scale|idle|attack|keyless|nginx|lists|cold|all]   (default: all)
# FONTLOOP_BENCH_CPUS (default 0-3) and FONTLOOP_BENCH_WRK_CPUS (default 4-7)
# are the processors of the servers and of wrk in the nginx part.
# FONTLOOP_BENCH_BIN=path benches another build of the service (an older one,
# to compare) with this script's programs and corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
what=${1:-all}
root=$PWD

need=(wrk nginx-light iproute2 fontconfig fonts-noto-core fonts-noto-cjk fonts-dejavu-core fonts-liberation2 openssl)
bash scripts/install-missing.sh "${need[@]}" >/dev/null

cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-bench -j "${FONTLOOP_BENCH_JOBS:-6}" --target fontloop bench_startup_time fonts_read_bench bench_list_floor >/dev/null
fontloop=${FONTLOOP_BENCH_BIN:-$root/build-bench/fontloop}

work=$(mktemp -d /tmp/fontloop-bench-XXXXXX)
chmod 755 "$work"  # nginx's workers run as nobody
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$work"; }
trap cleanup EXIT
trap 'exit 1' INT TERM
if ss -ltn | grep -qE '127\.0\.0\.1:(31248|18080) '; then
  echo "bench: port 31248 or 18080 is taken; stop whatever listens there first" >&2
  exit 1
fi

export FONTLOOP_SIGN_KEY
FONTLOOP_SIGN_KEY=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
signed() { bash "$root/scripts/sign.sh" "$@"; }
rss_kib() { awk '/^VmRSS/ {print $2}' "/proc/$1/status"; }
threads() { awk '/^Threads/ {print $2}' "/proc/$1/status"; }
fds() { ls "/proc/$1/fd" | wc -l; }
hwm_kib() { awk '/^VmHWM/ {print $2}' "/proc/$1/status"; }
now_ms() { date +%s%3N; }
# One signed list request into $work/list.json; prints curl's own total time
# in milliseconds (the signing is done before the clock starts).
timed_list() {  # timed_list [PATH]: /font/list, or /font/faces
  local path=${1:-/font/list} url
  url="http://127.0.0.1:31248$path?$(signed "$path")"
  curl -fs "$url" -o "$work/list.json" -w '%{time_total}' | awk '{printf "%.0f", $1 * 1000}'
}

# The corpus: every font file of the four font packages, in one directory.
corpus=$work/corpus
mkdir -p "$corpus"
for d in /usr/share/fonts/truetype/noto /usr/share/fonts/opentype/noto /usr/share/fonts/truetype/dejavu \
         /usr/share/fonts/truetype/liberation2; do
  [[ -d $d ]] && find "$d" -type f \( -name '*.ttf' -o -name '*.otf' -o -name '*.ttc' \) -exec cp -t "$corpus" {} +
done
# Taken with sed, which reads all that ls writes: with head, ls could die of
# the closed pipe and end the run.
largest=$(ls -S "$corpus" | sed -n 1p)
largest_bytes=$(stat -c %s "$corpus/$largest")

start_service() {  # start_service WINDIR -> sets svc
  local dir=$work/svc-$RANDOM
  mkdir -p "$dir"
  (cd "$dir" && windir=$1 localappdata=$dir exec "$fontloop" >/dev/null 2>>"$work/service.err") &
  svc=$!
  pids+=("$svc")
  # A bare connection, not a request, so the idle figures are of a service
  # that has answered nothing yet.
  for _ in $(seq 500); do (exec 3<>/dev/tcp/127.0.0.1/31248) 2>/dev/null && return; sleep 0.01; done
  echo "the service did not start" >&2
  exit 1
}
stop_service() { kill "$svc"; wait "$svc" 2>/dev/null || true; }

start_nginx() {  # start_nginx ROOT [WORKERS CPUS]: nginx serving ROOT (pinned to CPUS), pid in nginx_pid
  local workers=${2:-auto} run=()
  [[ -n ${3:-} ]] && run=(taskset -c "$3")
  mkdir -p "$work/nginx"
  [[ -f $1/version.json ]] || printf '"v1.0.2"' >"$1/version.json"
  cat >"$work/nginx/nginx.conf" <<CONF
worker_processes $workers;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 1024; }
http {
  access_log off;
  sendfile on;
  tcp_nopush on;
  keepalive_requests 1000000;
  types { application/json json; font/collection ttc; font/ttf ttf; font/otf otf; }
  server { listen 127.0.0.1:18080; root $1; }
}
CONF
  "${run[@]}" nginx -c "$work/nginx/nginx.conf" -g 'daemon off;' &
  nginx_pid=$!; pids+=("$nginx_pid")
  for _ in $(seq 200); do curl -fs http://127.0.0.1:18080/version.json >/dev/null && return; sleep 0.01; done
  echo "nginx did not start" >&2
  exit 1
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.4f", (b > 0 ? a / b : 0) }'; }
# wrk's transfer rate ("1.52GB") in bytes.
bytes_of() { awk -v v="$1" 'BEGIN { n = v + 0; u = substr(v, length(v) - 1); m = 1
  if (u == "KB") m = 1024; else if (u == "MB") m = 1024 ^ 2; else if (u == "GB") m = 1024 ^ 3
  printf "%.0f", n * m }'; }
wrk_rate() {  # wrk_rate CONNECTIONS URL -> requests/s
  local c=$1 t=$(( $1 < 2 ? 1 : 2 ))
  wrk -t"$t" -c"$c" -d5s "$2" | awk '/Requests\/sec/ {print $2}'
}
wrk_bytes() {  # wrk_bytes CONNECTIONS URL -> transfer/s
  local c=$1 t=$(( $1 < 2 ? 1 : 2 ))
  wrk -t"$t" -c"$c" -d5s "$2" | awk '/Transfer\/sec/ {print $2}'
}

if [[ $what == version || $what == all ]]; then
  echo "== /font/version (signed) vs nginx, requests per second"
  empty=$work/empty; mkdir -p "$empty"
  start_service "$empty"
  echo "idle resident memory after start: $(rss_kib "$svc") KiB ($(awk '/^RssAnon/ {print $2}' "/proc/$svc/status") KiB of it private, the rest shared library pages)"
  start_nginx "$empty"
  printf '%-12s %14s %14s %8s\n' connections fontloop nginx ratio
  for c in 1 16 256; do
    ours=$(wrk_rate "$c" "http://127.0.0.1:31248/font/version?$(signed /font/version)")
    theirs=$(wrk_rate "$c" "http://127.0.0.1:18080/version.json")
    printf '%-12s %14s %14s %7.2fx\n' "$c" "$ours" "$theirs" "$(ratio "$ours" "$theirs")"
  done
  echo "resident memory after the load: $(rss_kib "$svc") KiB"
  stop_service
  kill "$nginx_pid"; wait "$nginx_pid" 2>/dev/null || true
  build-bench/bench/service/bench_startup_time "$fontloop" 50
fi

if [[ $what == list || $what == all ]]; then
  echo "== /font/list over the corpus: $(ls "$corpus" | wc -l) files, $(du -sm "$corpus" | cut -f1) MiB; largest $largest $((largest_bytes / 1024)) KiB"
  win=$work/win; mkdir -p "$win"; ln -s "$corpus" "$win/Fonts-link"; cp -al "$corpus" "$win/Fonts"
  start_service "$win"
  base_hwm=$(hwm_kib "$svc")
  best=
  for i in 1 2 3 4 5 6 7; do
    t=$(timed_list)
    echo "fontloop /font/list run $i: $t ms, $(stat -c %s "$work/list.json") bytes"
    [[ -z $best || $t -lt $best ]] && best=$t
  done
  echo "fontloop peak resident memory: $(hwm_kib "$svc") KiB (at start: $base_hwm KiB)"
  # The same files as faces with their details and named instances (a build
  # from before /font/faces answers 404 and is not timed).
  if curl -fs -o /dev/null "http://127.0.0.1:31248/font/faces?$(signed /font/faces)"; then
    best_faces=
    for i in 1 2 3 4 5 6 7; do
      t=$(timed_list /font/faces)
      echo "fontloop /font/faces run $i: $t ms, $(stat -c %s "$work/list.json") bytes"
      [[ -z $best_faces || $t -lt $best_faces ]] && best_faces=$t
    done
    printf 'faces best of 7: %s ms; against the list %.2fx; peak resident memory %s KiB\n' "$best_faces" \
      "$(ratio "$best_faces" "$best")" "$(hwm_kib "$svc")"
  fi
  stop_service
  floor_line=$(build-bench/bench/list_floor/bench_list_floor "$corpus" 3)
  echo "$floor_line"
  floor=$(awk '{print $2}' <<<"$floor_line")
  printf 'list best of 7: %s ms; warm floor %s ms; ratio %.2fx\n' "$best" "$floor" "$(ratio "$best" "$floor")"
  find "$corpus" -type f | sort >"$work/corpus.list"
  for i in 1 2 3; do
    t0=$(now_ms); build-bench/bench/fonts_read/fonts_read_bench minimal "$work/corpus.list" >/dev/null; echo "minimal FreeType program run $i (whole process): $(( $(now_ms) - t0 )) ms"
  done
  echo "in one warm process, rounds alternating (no HTTP, no JSON):"
  build-bench/bench/fonts_read/fonts_read_bench both "$work/corpus.list" 5 | sed 's/^/  /' 
  for i in 1 2; do
    t0=$(now_ms); fc-scan "$corpus" >/dev/null; echo "fc-scan run $i: $(( $(now_ms) - t0 )) ms"
  done
fi

if [[ $what == file || $what == all ]]; then
  echo "== /font/file of $largest ($largest_bytes bytes), transfer per second"
  win=$work/winf; mkdir -p "$win"; cp -al "$corpus" "$win/Fonts"
  start_service "$win"
  start_nginx "$corpus"
  printf '%-12s %14s %14s %8s\n' connections fontloop nginx ratio
  for c in 1 4 16; do
    ours=$(wrk_bytes "$c" "http://127.0.0.1:31248/font/file?$(signed /font/file "fn=$largest")")
    theirs=$(wrk_bytes "$c" "http://127.0.0.1:18080/$largest")
    printf '%-12s %14s %14s %7.2fx\n' "$c" "$ours" "$theirs" "$(ratio "$(bytes_of "$ours")" "$(bytes_of "$theirs")")"
  done
  stop_service
  kill "$nginx_pid"; wait "$nginx_pid" 2>/dev/null || true
fi

if [[ $what == scale || $what == all ]]; then
  win=$work/wins; mkdir -p "$win/Fonts"
  n=$(ls "$corpus" | wc -l)
  copies=$(( (10000 + n - 1) / n ))
  for i in $(seq "$copies"); do mkdir -p "$win/Fonts/d$((i % 10))/c$i"; cp -al "$corpus"/. "$win/Fonts/d$((i % 10))/c$i/"; done
  echo "== /font/list at $(find "$win/Fonts" -type f | wc -l) font files ($copies copies of the corpus)"
  start_service "$win"
  echo "fontloop /font/list: $(timed_list) ms, $(stat -c %s "$work/list.json") bytes, peak resident memory $(hwm_kib "$svc") KiB"
  stop_service
fi

if [[ $what == idle || $what == all ]]; then
  idle=2000
  echo "== $idle idle connections (each holds a descriptor and a little memory in the service)"
  empty=$work/empty-idle; mkdir -p "$empty"
  start_service "$empty"
  echo "before: $(rss_kib "$svc") KiB resident, $(threads "$svc") threads"
  # The connections' holder needs more descriptors than the usual soft limit.
  ulimit -n "$(ulimit -Hn)"
  python3 - "$idle" "$work/idle.ready" <<'PY' &
import socket, sys, time
held = [socket.create_connection(("127.0.0.1", 31248)) for _ in range(int(sys.argv[1]))]
open(sys.argv[2], "w").close()
time.sleep(3600)
PY
  holder=$!
  pids+=("$holder")
  for _ in $(seq 600); do
    [[ -e $work/idle.ready && $(fds "$svc") -gt $idle ]] && break
    sleep 0.05
  done
  echo "with $idle idle connections: $(rss_kib "$svc") KiB resident, $(threads "$svc") threads, $(fds "$svc") descriptors"
  for i in 1 2 3; do
    url="http://127.0.0.1:31248/font/version?$(signed /font/version)"
    printf 'a fresh request, run %s: ' "$i"
    curl -fsS --max-time 10 "$url" -o /dev/null -w '%{http_code} in %{time_total} s\n' || echo "no answer"
  done
  kill "$holder"; wait "$holder" 2>/dev/null || true
  for _ in $(seq 100); do [[ $(fds "$svc") -lt 16 ]] && break; sleep 0.05; done
  echo "after they closed: $(rss_kib "$svc") KiB resident, $(threads "$svc") threads"
  stop_service
fi

# Holds N connections to the service, each sending what MODE says, until
# killed; writes READY once all are open and sent. Modes: half (half a
# request head), unsigned (a whole unsigned /font/list, kept alive), mib
# (just under 1 MiB of head, never ended), idle (nothing).
hold_connections() {  # hold_connections MODE N READY
  python3 - "$@" <<'PY' &
import socket, sys, threading, time
mode, n, ready = sys.argv[1], int(sys.argv[2]), sys.argv[3]
half = b"GET /font/list?t=1 HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Part: "
whole = b"GET /font/list?t=1&r=2&s=3 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"
fill = b"GET /font/list HTTP/1.1\r\nHost: 127.0.0.1\r\n"
while len(fill) < (1 << 20) - 70000:
    fill += b"X-Fill: " + b"f" * 60000 + b"\r\n"
held = []
def send(s, data):
    try:
        s.sendall(data)
    except OSError:
        pass
threads = []
for _ in range(n):
    try:
        s = socket.create_connection(("127.0.0.1", 31248))
    except OSError:
        break
    held.append(s)
    data = {"half": half, "unsigned": whole, "mib": fill, "idle": b""}[mode]
    if mode == "mib":
        t = threading.Thread(target=send, args=(s, data), daemon=True); t.start(); threads.append(t)
    elif data:
        send(s, data)
for t in threads:
    t.join(30)
open(ready, "w").write(str(len(held)))
time.sleep(3600)
PY
  holder=$!
  pids+=("$holder")
  for _ in $(seq 1200); do [[ -s $3 ]] && break; sleep 0.05; done
}
release_connections() { kill "$holder"; wait "$holder" 2>/dev/null || true; }
state_of() { echo "$(threads "$svc") threads, $(( $(rss_kib "$svc") / 1024 )) MiB resident, $(fds "$svc") descriptors"; }

if [[ $what == attack || $what == all ]]; then
  echo "== clients without the key"
  ulimit -n "$(ulimit -Hn)"
  win=$work/wina; mkdir -p "$win"; cp -al "$corpus" "$win/Fonts" 2>/dev/null || true
  for mode in half unsigned; do
    for n in 500 2000 5000; do
      start_service "$win"
      timed_list >/dev/null
      hold_connections "$mode" "$n" "$work/ready-$mode-$n"
      sleep 1
      echo "$n connections ($mode; $(cat "$work/ready-$mode-$n") open): $(state_of), a fresh signed list $(timed_list) ms"
      release_connections
      stop_service
    done
  done
  for n in 500 2000; do
    start_service "$win"
    timed_list >/dev/null
    echo "before the 1 MiB heads: $(state_of)"
    hold_connections mib "$n" "$work/ready-mib-$n"
    sleep 1
    echo "$n connections with just under 1 MiB of head each ($(cat "$work/ready-mib-$n") open): $(state_of), peak $(( $(hwm_kib "$svc") / 1024 )) MiB, a fresh signed list $(timed_list) ms"
    release_connections
    sleep 1
    echo "after they closed: $(state_of)"
    for i in 1 2 3; do timed_list >/dev/null; done
    sleep 1
    echo "after three signed lists: $(state_of)"
    stop_service
  done
  # A descriptor limit the service cannot raise: idle connections fill it.
  empty=$work/empty-limit; mkdir -p "$empty"
  (ulimit -n 1024; start_service "$empty"; echo "$svc" >"$work/limited.pid"; wait "$svc" 2>/dev/null) &
  limited_runner=$!
  for _ in $(seq 200); do [[ -s $work/limited.pid ]] && break; sleep 0.05; done
  svc=$(cat "$work/limited.pid")
  pids+=("$svc" "$limited_runner")
  hold_connections idle 1100 "$work/ready-limit"
  sleep 1
  printf 'descriptor limit 1,024, %s idle connections held: %s; a fresh /font/version: ' "$(cat "$work/ready-limit")" "$(state_of)"
  curl -fsS --max-time 10 "http://127.0.0.1:31248/font/version?$(signed /font/version)" -o /dev/null -w '%{http_code} in %{time_total} s\n' || echo "no answer in 10 s"
  release_connections
  kill "$svc" 2>/dev/null || true
  wait "$limited_runner" 2>/dev/null || true
fi

# start_limited LIMIT WINDIR -> sets svc: the service under a descriptor
# limit it cannot raise.
start_limited() {
  rm -f "$work/limited.pid"
  (ulimit -n "$1"; start_service "$2"; echo "$svc" >"$work/limited.pid"; wait "$svc" 2>/dev/null) &
  limited_runner=$!
  for _ in $(seq 200); do [[ -s $work/limited.pid ]] && break; sleep 0.05; done
  svc=$(cat "$work/limited.pid")
  pids+=("$svc" "$limited_runner")
}
stop_limited() { kill "$svc" 2>/dev/null || true; wait "$limited_runner" 2>/dev/null || true; }
keyless_row() { python3 "$root/bench/service/keyless_rows.py" "$1" "$svc" "${@:2}"; }

if [[ $what == keyless || $what == all ]]; then
  echo "== what clients without the key (and signed clients that go) make the service hold"
  ulimit -n "$(ulimit -Hn)"
  win=$work/wink; mkdir -p "$win"; cp -al "$corpus" "$win/Fonts" 2>/dev/null || true
  start_service "$win"; keyless_row heads 1000; stop_service
  for kind in redirect pair; do start_service "$win"; keyless_row echo "$kind" 3; stop_service; done
  start_service "$win"; keyless_row lists 1 | sed 's/^1 signed lists at once/no limit: a signed list/'; stop_service
  start_limited 64 "$win"; printf 'descriptor limit 64: '; keyless_row pipeline 200; stop_limited
  start_limited 256 "$win"; printf 'descriptor limit 256: '; keyless_row idle-list 400; stop_limited
  start_limited 32 "$win"; printf 'descriptor limit 32: '; keyless_row lists 8; stop_limited
  smallest=$(ls -Sr "$corpus" | sed -n 1p)
  printf '%s (%s bytes): ' "$smallest" "$(stat -c %s "$corpus/$smallest")"
  start_service "$win"; keyless_row pairings 5000 32 "$smallest"; stop_service
  start_service "$win"; keyless_row resets 200; stop_service
fi

if [[ $what == nginx || $what == all ]]; then
  cpus=${FONTLOOP_BENCH_CPUS:-0-3}
  wrk_cpus=${FONTLOOP_BENCH_WRK_CPUS:-4-7}
  ncpus=$(taskset -c "$cpus" nproc)
  echo "== nginx beside the service, both on processors $cpus ($ncpus), wrk on $wrk_cpus"
  win=$work/winn; mkdir -p "$win"; cp -al "$corpus" "$win/Fonts" 2>/dev/null || true
  (cd "$work" && windir=$win localappdata=$work exec taskset -c "$cpus" "$fontloop" >/dev/null 2>>"$work/service.err") &
  svc=$!; pids+=("$svc")
  for _ in $(seq 500); do (exec 3<>/dev/tcp/127.0.0.1/31248) 2>/dev/null && break; sleep 0.01; done
  # nginx serves the same body as /font/version and the same font file, with
  # as many workers as it has processors.
  nroot=$work/nroot; mkdir -p "$nroot"; cp -al "$corpus/$largest" "$nroot/"
  curl -fs "http://127.0.0.1:31248/font/version?$(signed /font/version)" -o "$nroot/version.json"
  start_nginx "$nroot" "$ncpus" "$cpus"
  echo "/font/version body: $(stat -c %s "$nroot/version.json") bytes, nginx's version.json the same; font file $largest, $largest_bytes bytes"
  # wrk's threads: one per connection up to the processors it has. A signed
  # query is good for 15 seconds and may be repeated, so each run takes one
  # fresh query. Each figure is measured FONTLOOP_BENCH_REPEATS times (default
  # 2), the service and nginx in turns, one line each, for the spread.
  wrk_threads=$(taskset -c "$wrk_cpus" nproc)
  repeats=${FONTLOOP_BENCH_REPEATS:-2}
  pinned_wrk() {  # pinned_wrk CONNECTIONS URL [wrk options] -> wrk's output
    local c=$1 url=$2; shift 2
    local t=$(( c < wrk_threads ? c : wrk_threads ))
    taskset -c "$wrk_cpus" wrk -t"$t" -c"$c" -d4s "$@" "$url"
  }
  printf '%-24s %14s %14s %8s\n' "version, connections" fontloop nginx ratio
  for c in 1 2 16 64; do
    for _ in $(seq "$repeats"); do
      ours=$(pinned_wrk "$c" "http://127.0.0.1:31248/font/version?$(signed /font/version)" | awk '/Requests\/sec/ {print $2}')
      theirs=$(pinned_wrk "$c" "http://127.0.0.1:18080/version.json" | awk '/Requests\/sec/ {print $2}')
      printf '%-24s %14s %14s %7.2fx\n' "$c" "$ours" "$theirs" "$(ratio "$ours" "$theirs")"
    done
  done
  us() { awk '/^ +50%/ { v = $2 + 0; if ($2 ~ /ms$/) v *= 1000; else if ($2 ~ /[^mu]s$/) v *= 1000000; print v }'; }
  for _ in $(seq "$repeats"); do
    ours=$(pinned_wrk 1 "http://127.0.0.1:31248/font/version?$(signed /font/version)" --latency | us)
    theirs=$(pinned_wrk 1 "http://127.0.0.1:18080/version.json" --latency | us)
    printf '%-24s %12s us %11s us %7.2fx\n' "version, median latency" "$ours" "$theirs" "$(ratio "$ours" "$theirs")"
  done
  for c in 1 16; do
    for _ in $(seq "$repeats"); do
      ours=$(pinned_wrk "$c" "http://127.0.0.1:31248/font/file?$(signed /font/file "fn=$largest")" | awk '/Transfer\/sec/ {print $2}')
      theirs=$(pinned_wrk "$c" "http://127.0.0.1:18080/$largest" | awk '/Transfer\/sec/ {print $2}')
      printf '%-24s %14s %14s %7.2fx\n' "file, $c connections" "$ours" "$theirs" "$(ratio "$(bytes_of "$ours")" "$(bytes_of "$theirs")")"
    done
  done
  stop_service
  kill "$nginx_pid"; wait "$nginx_pid" 2>/dev/null || true
fi

if [[ $what == lists || $what == all ]]; then
  echo "== one signed list against 20 at once, over the corpus"
  win=$work/winl; mkdir -p "$win"; cp -al "$corpus" "$win/Fonts" 2>/dev/null || true
  start_service "$win"
  before=$(rss_kib "$svc")
  timed_list >/dev/null
  sleep 1
  echo "one list: peak resident memory $(( $(hwm_kib "$svc") / 1024 )) MiB; resident $before KiB before it, $(rss_kib "$svc") KiB a second after it"
  stop_service
  start_service "$win"
  t0=$(now_ms)
  for i in $(seq 20); do
    curl -fs "http://127.0.0.1:31248/font/list?$(signed /font/list)" -o "$work/list-$i.json" &
  done
  wait_list=0
  for job in $(jobs -p); do [[ " ${pids[*]} " == *" $job "* ]] || wait "$job" || wait_list=1; done
  echo "20 lists at once: all done in $(( $(now_ms) - t0 )) ms, peak resident memory $(( $(hwm_kib "$svc") / 1024 )) MiB$( ((wait_list)) && echo ', SOME FAILED')"
  stop_service
  workers=$(nproc); (( workers < 2 )) && workers=2
  largest_mib=$((largest_bytes / 1048576))
  echo "bound: $workers workers x largest file $largest_mib MiB + 24 MiB = $(( workers * largest_mib + 24 )) MiB"
fi

if [[ $what == cold || $what == all ]]; then
  win=$work/winc; mkdir -p "$win"; cp -al "$corpus" "$win/Fonts" 2>/dev/null || true
  echo "== cold: the list with the page cache dropped, against cat of the same files one after another"
  if ! (sync && echo 3 >/proc/sys/vm/drop_caches) 2>/dev/null; then
    echo "cannot drop the page cache here (needs root on the machine itself); skipped"
  else
    find "$win/Fonts" -type f | LC_ALL=C sort >"$work/cold.list"
    best_cat=
    for i in 1 2 3; do
      sync; echo 3 >/proc/sys/vm/drop_caches
      t0=$(now_ms); xargs -a "$work/cold.list" -d '\n' cat >/dev/null; t=$(( $(now_ms) - t0 ))
      echo "cat, cold, run $i: $t ms"
      [[ -z $best_cat || $t -lt $best_cat ]] && best_cat=$t
    done
    start_service "$win"
    timed_list >/dev/null  # the service's own code paged in
    best_cold=
    for i in 1 2 3; do
      sync; echo 3 >/proc/sys/vm/drop_caches
      t=$(timed_list)
      echo "fontloop /font/list, cold, run $i: $t ms"
      [[ -z $best_cold || $t -lt $best_cold ]] && best_cold=$t
    done
    stop_service
    printf 'cold list best of 3: %s ms; cat one after another %s ms; ratio %.2fx\n' "$best_cold" "$best_cat" "$(ratio "$best_cold" "$best_cat")"
  fi
  echo "== warm list on one core against all cores (the workers are as many either way)"
  for cores in one all; do
    if [[ $cores == one ]]; then
      (cd "$work" && windir=$win localappdata=$work exec taskset -c 0 "$fontloop" >/dev/null) &
      svc=$!; pids+=("$svc")
      for _ in $(seq 500); do (exec 3<>/dev/tcp/127.0.0.1/31248) 2>/dev/null && break; sleep 0.01; done
    else
      start_service "$win"
    fi
    best=
    for i in 1 2 3 4 5 6 7; do t=$(timed_list); [[ -z $best || $t -lt $best ]] && best=$t; done
    echo "warm list on $cores core(s), best of 7: $best ms"
    stop_service
  done
fi
