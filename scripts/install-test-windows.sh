#!/usr/bin/env bash
# Tests the Windows release zip's install.cmd and uninstall.cmd under wine, in
# the build's wine prefix, as a user would run them:
#   - with an invalid key in the user's environment, install makes a new one,
#     prints it, and the service answers requests signed with it; piped into
#     tee, install.cmd returns (the service holds none of its handles);
#   - the commands README-windows.txt gives, as written there: check.cmd
#     answers with the version and the key, reg query shows the key, stop.cmd
#     stops the service and start.cmd starts it again;
#   - installing again keeps the key, stops the running service and starts
#     the new copy;
#   - uninstall (from the installed copy and from the zip) stops the service
#     and leaves no file, shortcut or variable behind, and nothing answers;
#   - installing after an uninstall makes a new key; a valid key of the
#     user's own is kept;
# and, before all that, that the web client's npm tarball in the zip installs
# into an application (offline: it has no dependencies) as a copy, with its
# README and license, and imports by its name.
# Makes the zip first when missing. Needs the service's ports free.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD

bash scripts/install-missing.sh wine wine64 curl openssl python3
command -v npm >/dev/null || bash scripts/install-missing.sh nodejs npm
python3 scripts/check-ports.py
[[ -f build-windows/fontloop-windows-x64.zip ]] || bash scripts/package-windows.sh

export WINEPREFIX="$top/build-windows/wineprefix" WINEDEBUG=-all LC_ALL=C.UTF-8
mkdir -p "$WINEPREFIX"
# Every Windows program here starts as the test stages start them, which
# keeps wine's start-up from failing now and then (scripts/wine.sh says why).
wine() { "$top/scripts/wine.sh" "$@"; }
# Wine's own services start with the first program of a wine server and
# inherit its handles: started by a piped command, they would hold the pipe
# open. One server for the whole test (unless a caller's runs already) and
# its services, started writing nowhere, keep them out of every pipe here.
own_server=
if wineserver -p 2>/dev/null; then own_server=1; fi
wine wineboot --init >/dev/null 2>&1 </dev/null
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
cleanup() {
  (cd "$unpacked" && wine cmd /c uninstall.cmd >/dev/null 2>&1 </dev/null) || true
  rm -rf "$work"
  if [[ -n $own_server ]]; then wineserver -k 2>/dev/null || true; wineserver -w; fi
}
trap cleanup EXIT

fail() {
  echo "install-test-windows: FAILED: $*" >&2
  exit 1
}

echo "install-test-windows: the web client's tarball in the zip"
tarballs=("$unpacked"/fontloop-client-*.tgz)
[[ -f ${tarballs[0]} ]] || fail "the zip holds no fontloop-client tarball"
app=$work/app
mkdir "$app"
echo '{ "name": "app", "version": "1.0.0", "private": true, "type": "module" }' >"$app/package.json"
(cd "$app" && npm install --offline --no-audit --no-fund --loglevel=error "${tarballs[0]}" >/dev/null) ||
  fail "npm could not install ${tarballs[0]##*/}"
[[ -f $app/node_modules/fontloop-client/fontloop.js && ! -L $app/node_modules/fontloop-client ]] ||
  fail "the installed client is not a copy"
for f in README.md LICENSE fontloop.d.ts; do
  [[ -f $app/node_modules/fontloop-client/$f ]] || fail "the installed client has no $f"
done
(cd "$app" && node --input-type=module -e "
  const m = await import('fontloop-client');
  if (typeof m.FontloopClient !== 'function' || typeof m.styleName !== 'function') process.exit(1);") ||
  fail "the installed client does not import by its name"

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

# Runs one command line of README-windows.txt, found by a pattern, as a user
# would type it into a command prompt; its output lands in $work/out.
readme_line() {  # PATTERN
  local line
  line=$(tr -d '\r' <"$unpacked/README-windows.txt" | grep -m1 -E "^    $1" | sed 's/^    //') ||
    fail "README-windows.txt has no line like '$1'"
  echo "  README-windows.txt: $line"
  # As one line of a script: passed to cmd as an argument, its quotes would
  # reach cmd escaped.
  printf '@echo off\r\n%s\r\n' "$line" >"$work/readme-line.cmd"
  run_cmd "$work" readme-line.cmd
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
  for f in fontloop.exe fontengine.dll fontloop-helper.js start.cmd stop.cmd check.cmd uninstall.cmd \
    README-windows.txt LICENSE.txt; do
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

echo "install-test-windows: install with an invalid key in the environment, piped into tee"
set_user_key not-a-key
# A service that held the pipe would keep tee waiting after install.cmd ended:
# the time limit on tee fails it. Standard error goes elsewhere: wine hands
# its own (its log) to every process it starts, whatever they inherit.
statuses=$(cd "$unpacked" && wine cmd /c install.cmd 2>"$work/err" </dev/null | timeout 300 tee "$work/out.raw" >/dev/null;
  echo "${PIPESTATUS[*]}")
read -r status tee_status <<<"$statuses"
((tee_status != 124)) || fail "install.cmd | tee did not return: the service holds the installer's output"
tr -d '\r' <"$work/out.raw" >"$work/out"
sed 's/^/    /' "$work/out"
((status == 0)) || fail "install.cmd failed (status $status)"
grep -q "not 32 hexadecimal digits" "$work/out" || fail "install did not say that the old key is invalid"
key=$(printed_key)
[[ -n $key ]] || fail "install printed no key"
expect_installed "$key"

echo "install-test-windows: the commands of README-windows.txt"
readme_line '"%LOCALAPPDATA%\\fontloop\\check\.cmd"' || fail "check.cmd failed while the service runs"
grep -q 'answers on 127\.0\.0\.1:[0-9]* and lists [0-9]* font faces' "$work/out" || fail "check.cmd did not report the service"
grep -q "$key" "$work/out" || fail "check.cmd did not show the key"
readme_line 'reg query HKCU' || fail "reg query failed"
grep -q "$key" "$work/out" || fail "reg query did not show the key"
readme_line '"%LOCALAPPDATA%\\fontloop\\stop\.cmd"' || fail "stop.cmd failed"
nothing_answers || fail "the service still answers after stop.cmd"
if readme_line '"%LOCALAPPDATA%\\fontloop\\check\.cmd"'; then fail "check.cmd succeeded with the service stopped"; fi
grep -q "does not answer" "$work/out" || fail "check.cmd did not say that nothing answers"
readme_line '"%LOCALAPPDATA%\\fontloop\\start\.cmd"' || fail "start.cmd failed"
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

echo "install-test-windows: install after an uninstall makes a new key"
run_cmd "$unpacked" install.cmd || fail "install.cmd failed"
new_key=$(printed_key)
[[ -n $new_key && $new_key != "$key" ]] || fail "install after uninstall printed '$new_key', not a new key"
expect_installed "$new_key"

echo "install-test-windows: install over it with the user's own key, uninstall from the zip"
own=00112233445566778899aabbccddeeff
set_user_key "$own"
run_cmd "$unpacked" install.cmd || fail "install.cmd failed"
[[ $(printed_key) == "$own" ]] || fail "install did not keep the user's key"
expect_installed "$own"
run_cmd "$unpacked" uninstall.cmd || fail "uninstall.cmd failed"
grep -q "fontloop is removed" "$work/out" || fail "uninstall did not finish"
expect_removed

echo "install-test-windows: passed"
