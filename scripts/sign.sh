#!/usr/bin/env bash
# Prints a freshly signed query for PATH (e.g. /font/list): t, r and s.
# The key comes from FONTLOOP_SIGN_KEY, else from demo/fontloop.key.
# A signed query is accepted for 15 seconds around its time.
set -euo pipefail
if (($# < 1 || $# > 2)); then
  echo "usage: scripts/sign.sh PATH [EXTRA_QUERY]" >&2
  echo "  e.g. scripts/sign.sh /font/list" >&2
  echo "       scripts/sign.sh /font/file fn=DejaVuSans.ttf" >&2
  exit 2
fi
path=$1
extra=${2:-}
key=${FONTLOOP_SIGN_KEY:-}
from="FONTLOOP_SIGN_KEY"
if [[ -z $key ]]; then
  key_file="$(dirname "$0")/../demo/fontloop.key"
  [[ -r $key_file ]] || { echo "sign.sh: set FONTLOOP_SIGN_KEY or run scripts/demo.sh first" >&2; exit 1; }
  key=$(<"$key_file")
  from="demo/fontloop.key"
fi
# White space around the key (a key file's line end) is no part of it.
key=${key#"${key%%[![:space:]]*}"}
key=${key%"${key##*[![:space:]]}"}
if [[ ! $key =~ ^[0-9a-fA-F]{32}$ ]]; then
  echo "sign.sh: the key in $from is not a fontloop key: it must be 32 hexadecimal digits (16 bytes)" >&2
  exit 1
fi
t=$(date +%s)
r=$(od -An -N8 -tx1 /dev/urandom | tr -d ' \n')
if ! mac=$(printf '%s' "$path$t$r" | openssl dgst -sha256 -mac HMAC -macopt "hexkey:$key" -r 2>/dev/null); then
  echo "sign.sh: openssl could not sign (is it installed?)" >&2
  exit 1
fi
s=${mac%% *}
printf 't=%s&r=%s&s=%s%s\n' "$t" "$r" "$s" "${extra:+&$extra}"
