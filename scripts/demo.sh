#!/usr/bin/env bash
# Installs what is missing, builds, and runs the service on a demo setting:
# the system font directory is demo/Windows/Fonts, holding links to this
# machine's installed fonts; the key is fresh for this run. Ctrl-C stops it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
command -v openssl >/dev/null || apt-get install -y --no-install-recommends openssl

cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target fontloop

demo=$PWD/demo
rm -rf "$demo/Windows"
mkdir -p "$demo/Windows/Fonts" "$demo/Local"
find /usr/share/fonts -type f \( -iname '*.ttf' -o -iname '*.otf' -o -iname '*.ttc' \) -print0 |
  while IFS= read -r -d '' f; do ln -sf "$f" "$demo/Windows/Fonts/"; done

umask 077
od -An -N16 -tx1 /dev/urandom | tr -d ' \n' >"$demo/fontloop.key"
export FONTLOOP_SIGN_KEY
FONTLOOP_SIGN_KEY=$(<"$demo/fontloop.key")
export windir="$demo/Windows" localappdata="$demo/Local"

cd "$demo"
../build/fontloop &
service=$!
trap 'kill $service 2>/dev/null' INT TERM EXIT

port=
for _ in $(seq 200); do
  for p in 31248 32496 34992 39984 49968; do
    if curl -fs "http://127.0.0.1:$p/font/version?$(../scripts/sign.sh /font/version)" >/dev/null 2>&1; then
      port=$p
      break 2
    fi
  done
  kill -0 $service 2>/dev/null || exit 0
  sleep 0.05
done
[[ -n $port ]] || { echo "demo: the service did not answer" >&2; exit 1; }

cat <<MSG

fontloop is serving $(ls "$demo/Windows/Fonts" | wc -l) font files on 127.0.0.1:$port. Try (signed URLs stay valid for 15 seconds):

curl -i 'http://127.0.0.1:$port/font/version?$(../scripts/sign.sh /font/version)'
curl -s 'http://127.0.0.1:$port/font/list?$(../scripts/sign.sh /font/list)'

Fresh URLs: scripts/sign.sh /font/list   (the key is in demo/fontloop.key)
Ctrl-C stops the service.
MSG
wait $service
