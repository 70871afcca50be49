#!/usr/bin/env bash
# scripts/sign.sh: a key as its file holds it (with a line end) signs; a key
# that is not one says so in a line of its own, without OpenSSL's noise.
set -euo pipefail
sign=$1
key=000102030405060708090a0b0c0d0e0f
fail() { echo "sign_test: $*" >&2; exit 1; }

query=$(FONTLOOP_SIGN_KEY="$key"$'\n' bash "$sign" /font/list)
[[ $query =~ ^t=([0-9]+)\&r=([0-9a-f]{16})\&s=([0-9a-f]{64})$ ]] || fail "no query: $query"
t=${BASH_REMATCH[1]} r=${BASH_REMATCH[2]} s=${BASH_REMATCH[3]}
want=$(printf '%s' "/font/list$t$r" | openssl dgst -sha256 -mac HMAC -macopt "hexkey:$key" -r | cut -d' ' -f1)
[[ $s == "$want" ]] || fail "signature $s, wanted $want"

for bad in 0011 "zz${key:2}" "${key:0:16} ${key:16}"; do
  status=0
  said=$(FONTLOOP_SIGN_KEY="$bad" bash "$sign" /font/list 2>&1 >/dev/null) || status=$?
  ((status == 1)) || fail "status $status for '$bad'"
  [[ $said == "sign.sh: the key in FONTLOOP_SIGN_KEY is not a fontloop key: it must be 32 hexadecimal digits (16 bytes)" ]] ||
    fail "for '$bad' it said: $said"
done
echo "sign_test: passed"
