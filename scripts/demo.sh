#!/usr/bin/env bash
# Installs what is missing, builds, and runs the service on a demo setting:
# the system font directory is demo/Windows/Fonts, holding links to this
# machine's installed fonts; the key is fresh for this run. Ctrl-C stops it.
# While a demo service runs, a second start only says where it serves.
# Each step says what it does: the first run installs packages and builds
# for a few minutes.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd -P)
demo=$top/demo
ports=(31248 32496 34992 39984 49968)

# The port on which a service answers with the key in $FONTLOOP_SIGN_KEY.
answering_port() {
  local p
  for p in "${ports[@]}"; do
    if curl -fs "http://127.0.0.1:$p/font/version?$(scripts/sign.sh /font/version)" >/dev/null 2>&1; then
      echo "$p"
      return 0
    fi
  done
  return 1
}

# A live demo service holds demo/plop.lock with its process id and runs in
# demo/. Its key and fonts are in use, so nothing of them may change.
if [[ -r $demo/plop.lock ]]; then
  pid=$(<"$demo/plop.lock")
  if [[ $pid =~ ^[0-9]+$ ]] && [[ $(readlink "/proc/$pid/cwd" 2>/dev/null) == "$demo" ]]; then
    where="127.0.0.1, port unknown (is its key in demo/fontloop.key still the one it started with?)"
    if command -v curl >/dev/null && command -v openssl >/dev/null && [[ -r $demo/fontloop.key ]]; then
      port=$(FONTLOOP_SIGN_KEY=$(<"$demo/fontloop.key") answering_port) && where="127.0.0.1:$port"
    fi
    echo "demo: a demo service is already running (process $pid) on $where."
    echo "demo: its key is in demo/fontloop.key; it stops with Ctrl-C in its terminal, or: kill $pid"
    exit 0
  fi
fi

say() { echo "demo: $*"; }

say "checking for the Debian packages it needs (installed with apt-get when missing)..."
bash scripts/deps.sh
say "configuring the build in build/..."
cmake -S . -B build -G Ninja >/dev/null
say "building build/fontloop (the first time takes a few minutes; later only what changed)..."
cmake --build build --target fontloop

say "linking this machine's fonts (/usr/share/fonts) into demo/Windows/Fonts..."
rm -rf "$demo/Windows"
mkdir -p "$demo/Windows/Fonts" "$demo/Local/Microsoft/Windows/Fonts"
find /usr/share/fonts -type f \( -iname '*.ttf' -o -iname '*.otf' -o -iname '*.ttc' \) -print0 |
  while IFS= read -r -d '' f; do ln -sf "$f" "$demo/Windows/Fonts/"; done

umask 077
od -An -N16 -tx1 /dev/urandom | tr -d ' \n' >"$demo/fontloop.key"
export FONTLOOP_SIGN_KEY
FONTLOOP_SIGN_KEY=$(<"$demo/fontloop.key")
# Where the ready-to-paste /font/file line saves its file; it goes with the demo.
saved=$(mktemp -d "${TMPDIR:-/tmp}/fontloop-demo.XXXXXX")
say "starting the service..."
# The service's standard output is its progress lines for programs that
# read them ("main start", two lines for every list): they are left out
# here, so the terminal shows what a person needs, the service's report on
# standard error (where it serves, which font folders it reads, warnings)
# and anything else it says.
(
  cd "$demo"
  export windir="$demo/Windows" localappdata="$demo/Local"
  exec ../build/fontloop > >(grep --line-buffered -v -x -E 'main start|rcv listFontInfo|listFontInfo set header')
) &
service=$!
stopped=
stop() {
  [[ -z $stopped ]] || return 0
  stopped=1
  if kill -0 "$service" 2>/dev/null; then
    kill "$service" 2>/dev/null
    wait "$service" 2>/dev/null || true
    echo
    say "the service stopped."
  fi
  rm -rf "$saved"
}
trap 'stop; exit 130' INT
trap 'stop; exit 143' TERM
trap stop EXIT

port=
for _ in $(seq 200); do
  port=$(answering_port) && break
  kill -0 $service 2>/dev/null || exit 0  # it said why on its way out
  sleep 0.05
done
[[ -n $port ]] || { echo "demo: the service did not answer" >&2; exit 1; }

base="http://127.0.0.1:$port"
cat <<MSG

fontloop is serving $(find "$demo/Windows/Fonts" -mindepth 1 | wc -l) font files on 127.0.0.1:$port.
Every request is signed and accepted for 15 seconds; each line below signs
its request when it runs, with the key in demo/fontloop.key. From the
repository's top, in another terminal:

  # the version
  curl -si "$base/font/version?\$(scripts/sign.sh /font/version)"

  # the start of the font list, pretty-printed
  curl -s "$base/font/list?\$(scripts/sign.sh /font/list)" | python3 -m json.tool | head -n 24

  # one font file, saved as $saved/DejaVuSans.ttf (the response's headers are shown)
  curl -s -D - -o $saved/DejaVuSans.ttf "$base/font/file?\$(scripts/sign.sh /font/file fn=DejaVuSans.ttf)"

  # the demo page: serve web/, then open the address below in a browser
  python3 -m http.server --bind 127.0.0.1 -d web 8000
  http://127.0.0.1:8000/demo.html#key=$FONTLOOP_SIGN_KEY

Ctrl-C stops the service (and removes $saved).
Each demo run makes a new key: a page opened with an earlier run's key is
refused, and offers Connect and a form for the key above.
MSG
status=0
wait "$service" || status=$?
# Here only when the service ended by itself.
stopped=1
rm -rf "$saved"
say "the service stopped (status $status)."
exit "$status"
