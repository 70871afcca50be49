#!/usr/bin/env bash
# Tests the Windows release zip's install.cmd and uninstall.cmd under wine, in
# the build's wine prefix, as a user would run them:
#   - with an invalid key in the user's environment, install makes a new one,
#     prints it, and the service answers requests signed with it;
#   - installing again keeps the key, stops the running service and starts
#     the new copy;
#   - a valid key of the user's own is kept;
#   - uninstall (from the installed copy and from the zip) stops the service
#     and leaves no file, shortcut or variable behind, and nothing answers.
# Makes the zip first when missing. Needs the service's ports free.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD

bash scripts/install-missing.sh wine wine64 curl openssl python3
python3 scripts/check-ports.py
[[ -f build-windows/fontloop-windows-x64.zip ]] || bash scripts/package-windows.sh

export WINEPREFIX="$top/build-windows/wineprefix" WINEDEBUG=-all LC_ALL=C.UTF-8
ports=(31248 32496 34992 39984 49968)
user=build-windows/wineprefix/drive_c/users/$(id -un)
dir=$user/AppData/Local/fontloop
# Windows names it Startup, wine StartUp.
startup=$(find "$user/AppData/Roaming/Microsoft/Windows/Start Menu/Programs" -maxdepth 1 -iname startup)
[[ -n $startup ]] || { echo "install-test-windows: the prefix has no Startup folder" >&2; exit 1; }
link=$startup/fontloop.lnk

work=$(mktemp -d)
unpacked=$work/fontloop
python3 -m zipfile -e build-windows/fontloop-windows-x64.zip "$work"
# Whatever happens, the service goes and the prefix is left clean.
trap '(cd "$unpacked" && wine cmd /c uninstall.cmd >/dev/null 2>&1 </dev/null) || true; rm -rf "$work"' EXIT

fail() {
  echo "install-test-windows: FAILED: $*" >&2
  exit 1
}

# Runs a cmd script under wine in the given folder; its output, with Windows
# line ends undone, lands in $work/out. Wine's output goes to files only: the
# service and wine's own background programs outlive the command, and would
# hold a pipe open.
run_cmd() {  # FOLDER SCRIPT
  local status=0
  (cd "$1" && wine cmd /c "$2" >"$work/out.raw" 2>&1 </dev/null) || status=$?
  tr -d '\r' <"$work/out.raw" >"$work/out"
  sed 's/^/    /' "$work/out"
  return $status
}

user_key() {
  wine reg query 'HKCU\Environment' /v FONTLOOP_SIGN_KEY >"$work/reg" 2>/dev/null </dev/null || true
  tr -d '\r' <"$work/reg" | awk '$1 == "FONTLOOP_SIGN_KEY" { print $3 }'
}

set_user_key() {
  wine reg add 'HKCU\Environment' /v FONTLOOP_SIGN_KEY /t REG_SZ /d "$1" /f >/dev/null 2>&1 </dev/null
}

# The body of /font/version from the first port that answers it with KEY.
version_with_key() {
  local p
  for _ in $(seq 100); do
    for p in "${ports[@]}"; do
      if curl -fs --max-time 5 "http://127.0.0.1:$p/font/version?$(FONTLOOP_SIGN_KEY=$1 scripts/sign.sh /font/version)"; then
        return 0
      fi
    done
    sleep 0.2
  done
  return 1
}

nothing_answers() {
  local p
  for p in "${ports[@]}"; do
    curl -s --max-time 5 -o /dev/null "http://127.0.0.1:$p/" && return 1
  done
  return 0
}

printed_key() { grep -oxE ' *[0-9a-f]{32}' "$work/out" | tr -d ' ' || true; }

expect_installed() {  # KEY
  [[ $(user_key) == "$1" ]] || fail "the user's FONTLOOP_SIGN_KEY is '$(user_key)', not $1"
  for f in fontloop.exe fontengine.dll uninstall.cmd README-windows.txt; do
    [[ -f $dir/$f ]] || fail "$dir/$f is missing"
  done
  [[ -f $link ]] || fail "no shortcut in the Startup folder"
  [[ $(version_with_key "$1") == '"v1.0.2"' ]] || fail "the service does not answer with the key $1"
}

expect_removed() {
  # Run from its own folder, uninstall leaves the folder to a copy of itself
  # that waits until the first has ended.
  for _ in $(seq 60); do
    [[ -e $dir ]] || compgen -G "$user/Temp/fontloop-*install*" >/dev/null || break
    sleep 0.5
  done
  [[ -z $(user_key) ]] || fail "FONTLOOP_SIGN_KEY is still set"
  [[ ! -e $dir ]] || fail "$dir is still there"
  [[ ! -e $link ]] || fail "the Startup shortcut is still there"
  if compgen -G "$user/Temp/fontloop-*install*" >/dev/null; then fail "files of the installer are left in Temp"; fi
  nothing_answers || fail "something still answers on the service's ports"
}

# A prefix left by an interrupted run starts clean.
run_cmd "$unpacked" uninstall.cmd >/dev/null || true
wine reg delete 'HKCU\Environment' /v FONTLOOP_SIGN_KEY /f >/dev/null 2>&1 </dev/null || true

echo "install-test-windows: install with an invalid key in the environment"
set_user_key not-a-key
run_cmd "$unpacked" install.cmd || fail "install.cmd failed"
grep -q "not 32 hexadecimal digits" "$work/out" || fail "install did not say that the old key is invalid"
key=$(printed_key)
[[ -n $key ]] || fail "install printed no key"
expect_installed "$key"

echo "install-test-windows: install again over the running service"
pid_before=$(<"$dir/plop.lock")
run_cmd "$unpacked" install.cmd || fail "the second install.cmd failed"
[[ $(printed_key) == "$key" ]] || fail "the second install did not keep the key"
grep -q "Stopping the running fontloop" "$work/out" || fail "the second install did not stop the service"
expect_installed "$key"
[[ $(<"$dir/plop.lock") != "$pid_before" ]] || fail "the service was not started anew"

echo "install-test-windows: uninstall from the installed folder"
run_cmd "$dir" uninstall.cmd || fail "uninstall.cmd failed"
expect_removed

echo "install-test-windows: install with the user's own key, uninstall from the zip"
own=00112233445566778899aabbccddeeff
set_user_key "$own"
run_cmd "$unpacked" install.cmd || fail "install.cmd failed"
[[ $(printed_key) == "$own" ]] || fail "install did not keep the user's key"
expect_installed "$own"
run_cmd "$unpacked" uninstall.cmd || fail "uninstall.cmd failed"
grep -q "fontloop is removed" "$work/out" || fail "uninstall did not finish"
expect_removed

echo "install-test-windows: passed"
