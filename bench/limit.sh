#!/usr/bin/env bash
# The list beside what a list of these files must cost, side by side in one
# run, pinned to 4 processors, interleaved: the service's signed /font/list
# against the measuring prototype given in SHARED/bench/limit (only the
# tables a record needs, 4 threads; built here from that folder at run time,
# nothing of it is kept), plus one HTTP round trip (a signed /font/version),
# and fontconfig's fc-list with its cache warm. Warm: best of 15; cold (page
# cache dropped before each run, as root): best of 7. Then the same over a
# large library (the corpus COPIES times over, 14 by default: some 2 GB),
# and the service's peak resident memory after one list and after twenty at
# once. Run it inside a network namespace of its own (it binds the service's
# first port):
#
#   unshare -n bash -c 'ip link set lo up; bash bench/limit.sh [SHARED] [COPIES]'
#
# FONTLOOP_BENCH_BIN=path benches another build of the service.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
shared=${1:-$root/../shared}
copies=${2:-14}
[[ -f $shared/bench/limit/fontfacts.cpp ]] || { echo "bench/limit: no $shared/bench/limit/fontfacts.cpp" >&2; exit 1; }

bash scripts/install-missing.sh g++ pkg-config libfreetype-dev fontconfig fonts-noto-core fonts-noto-cjk \
  fonts-dejavu-core fonts-liberation2 curl >/dev/null
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-bench --target fontloop >/dev/null
fontloop=${FONTLOOP_BENCH_BIN:-$root/build-bench/fontloop}

work=$(mktemp -d /tmp/fontloop-limit-XXXXXX)
svc=
cleanup() { [[ -n $svc ]] && kill "$svc" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
g++ -std=c++20 -O2 -DWITH_FREETYPE "$shared/bench/limit/fontfacts.cpp" -o "$work/fontfacts" -lpthread \
  $(pkg-config --cflags --libs freetype2)
pin=(taskset -c 0-3)

export FONTLOOP_SIGN_KEY
FONTLOOP_SIGN_KEY=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
signed() { bash "$root/scripts/sign.sh" "$@"; }
hwm_kib() { awk '/^VmHWM/ {print $2}' "/proc/$1/status"; }
ms() { awk '{printf "%.2f", $1 * 1000}'; }
timed() {  # timed PATH -> ms of one signed request
  curl -fs "http://127.0.0.1:31248$1?$(signed "$1")" -o "$work/out" -w '%{time_total}' | ms
}
drop() { sync; echo 3 >/proc/sys/vm/drop_caches; }
best() { sort -g | head -n 1; }

corpus=$work/win/Fonts
mkdir -p "$corpus"
for d in /usr/share/fonts/truetype/noto /usr/share/fonts/opentype/noto /usr/share/fonts/truetype/dejavu \
         /usr/share/fonts/truetype/liberation2; do
  [[ -d $d ]] && find "$d" -type f \( -name '*.ttf' -o -name '*.otf' -o -name '*.ttc' \) -exec cp -t "$corpus" {} +
done
large=$work/large/Fonts
mkdir -p "$large"
for i in $(seq "$copies"); do mkdir -p "$large/c$i"; cp -al "$corpus"/. "$large/c$i/"; done

start() {  # start WINDIR: the service on the font folder's parent, pinned
  mkdir -p "$work/run"
  (cd "$work/run" && windir=$1 localappdata=$work/run exec "${pin[@]}" "$fontloop" >/dev/null 2>&1) &
  svc=$!
  for _ in $(seq 500); do (exec 3<>/dev/tcp/127.0.0.1/31248) 2>/dev/null && return; sleep 0.01; done
  echo "the service did not start" >&2; exit 1
}
stop() { kill "$svc"; wait "$svc" 2>/dev/null || true; svc=; }
fc_conf() {  # fc_conf DIR -> a fontconfig file for that folder alone, with a cache of its own
  mkdir -p "$work/fc-$2"
  printf '<?xml version="1.0"?><fontconfig><dir>%s</dir><cachedir>%s</cachedir></fontconfig>\n' "$1" "$work/fc-$2" \
    >"$work/fc-$2.conf"
  echo "$work/fc-$2.conf"
}
fc_ms() {  # fc_ms CONF -> ms of one fc-list
  local t0 t1
  t0=$(date +%s%N); FONTCONFIG_FILE=$1 "${pin[@]}" fc-list >/dev/null; t1=$(date +%s%N)
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.2f", (b - a) / 1e6 }'
}
proto() {  # proto DIR -> ms of one pass, tables mode, 4 threads
  "${pin[@]}" "$work/fontfacts" -m tables -t 4 -n 1 "$1" | sed -n 's/^pass=0 ms=\([0-9.]*\) .*/\1/p'
}

measure() {  # measure NAME FONTS_DIR WARM COLD
  local name=$1 dir=$2 warm=$3 cold=$4 conf
  conf=$(fc_conf "$dir" "$name")
  FONTCONFIG_FILE=$conf fc-cache >/dev/null 2>&1 || true
  start "$(dirname "$dir")"
  timed /font/list >/dev/null; proto "$dir" >/dev/null
  : >"$work/list" >"$work/proto" >"$work/version" >"$work/fc"
  for _ in $(seq "$warm"); do
    timed /font/list >>"$work/list"; echo >>"$work/list"
    proto "$dir" >>"$work/proto"
    timed /font/version >>"$work/version"; echo >>"$work/version"
    fc_ms "$conf" >>"$work/fc"; echo >>"$work/fc"
  done
  local l p v f
  l=$(best <"$work/list"); p=$(best <"$work/proto"); v=$(best <"$work/version"); f=$(best <"$work/fc")
  echo "$name warm, best of $warm: /font/list $l ms; tables, 4 threads $p ms + one round trip $v ms; fc-list $f ms"
  awk -v l="$l" -v p="$p" -v v="$v" -v f="$f" 'BEGIN { printf "  list / (tables + round trip) %.2fx; list / fc-list %.2fx\n", l / (p + v), l / f }'
  echo "  the service's peak resident memory after $((warm + 1)) lists: $(( $(hwm_kib "$svc") / 1024 )) MiB"
  if [[ $(id -u) == 0 ]]; then
    : >"$work/list" >"$work/proto" >"$work/fc"
    for _ in $(seq "$cold"); do
      drop; timed /font/list >>"$work/list"; echo >>"$work/list"
      drop; proto "$dir" >>"$work/proto"
      drop; fc_ms "$conf" >>"$work/fc"; echo >>"$work/fc"
    done
    l=$(best <"$work/list"); p=$(best <"$work/proto"); f=$(best <"$work/fc")
    echo "$name cold, best of $cold: /font/list $l ms; tables, 4 threads $p ms; fc-list $f ms"
    awk -v l="$l" -v p="$p" 'BEGIN { printf "  list / tables %.2fx\n", l / p }'
  fi
  stop
}

echo "corpus: $(find "$corpus" -type f | wc -l) files, $(du -sm "$corpus" | cut -f1) MiB; large: $(find "$large" -type f | wc -l) files, $(du -smL "$large" | cut -f1) MiB"
measure corpus "$corpus" 15 7
measure large "$large" 15 7

# Twenty lists at once against one, each in a service of its own start.
start "$(dirname "$corpus")"
timed /font/list >/dev/null
one=$(hwm_kib "$svc")
stop
start "$(dirname "$corpus")"
lists=()
for i in $(seq 20); do curl -fs "http://127.0.0.1:31248/font/list?$(signed /font/list)" -o "$work/l$i" & lists+=("$!"); done
wait "${lists[@]}"
twenty=$(hwm_kib "$svc")
stop
echo "peak resident memory: one list $((one / 1024)) MiB, twenty at once $((twenty / 1024)) MiB"
