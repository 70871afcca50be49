#!/usr/bin/env bash
# Tests the Windows release zip's install.cmd and uninstall.cmd under wine, in
# the build's wine prefix, as a user would run them:
#   - with a key file that holds no key, install makes a new key, keeps it in
#     %LOCALAPPDATA%\fontloop\key, prints it, and the service answers requests
#     signed with it; piped into tee, install.cmd returns (the service holds
#     none of its handles);
#   - the key is in no user variable and in no other program's environment,
#     not even the console's that ran start.cmd;
#   - the commands README-windows.txt gives, as written there: check.cmd
#     answers with the version and the key, the key file shows the key,
#     stop.cmd stops the service and start.cmd starts it again;
#   - a log-on (wineboot runs the Startup folder) starts it with the key;
#   - installing again keeps the key, stops the running service and starts
#     the new copy;
#   - with another program on the first port (one that refuses every request,
#     one that answers 404, one that answers 200 and a version to anything),
#     check.cmd never reports it as fontloop, and install.cmd and start.cmd
#     start the service, which serves on the next port, and say so;
#   - a second user (a wine prefix of its own, with its own wine server,
#     registry and profile, whose name holds a space, and so its TEMP and
#     LOCALAPPDATA) installs from a folder whose name holds a space too,
#     checks, starts at log-on and uninstalls; with
#     that user's service on the first port, this user's install and check
#     find their own;
#   - uninstall (from the installed copy and from the zip) stops the service
#     and leaves no file, shortcut or variable behind, and nothing answers;
#   - installing after an uninstall makes a new key;
#   - an upgrade over an install that kept the key in the user variable
#     FONTLOOP_SIGN_KEY (which every program then got) keeps that key in the
#     key file and removes the variable;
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
# Whether the key reaches other programs is asked of the prefix, not of the
# caller's environment.
unset FONTLOOP_SIGN_KEY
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
# The second user: a prefix of its own, made anew for each run.
second_prefix=$work/second-prefix
second_user="fl user"
second_dir="$second_prefix/drive_c/users/$second_user/AppData/Local/fontloop"
stranger_pid=
# Whatever happens, the services and the other programs go and the prefix is
# left clean.
cleanup() {
  [[ -z $stranger_pid ]] || kill "$stranger_pid" 2>/dev/null || true
  (cd "$unpacked" && wine cmd /c uninstall.cmd >/dev/null 2>&1 </dev/null) || true
  if [[ -d $second_prefix ]]; then
    (cd "$unpacked" && as_second wine cmd /c uninstall.cmd >/dev/null 2>&1 </dev/null) || true
    WINEPREFIX=$second_prefix wineserver -k 2>/dev/null || true
    WINEPREFIX=$second_prefix wineserver -w || true
  fi
  rm -rf "$work"
  if [[ -n $own_server ]]; then wineserver -k 2>/dev/null || true; wineserver -w; fi
}
trap cleanup EXIT

# Runs a command as the second user, in that user's prefix.
as_second() {
  USER=$second_user WINEPREFIX=$second_prefix "$@"
}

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

key_file_key() { [[ -f $1/key ]] && head -n1 "$1/key" | tr -d '\r' || true; }

# The value of FONTLOOP_SIGN_KEY in the user's environment, where installs
# before kept the key.
user_variable() {
  wine reg query 'HKCU\Environment' /v FONTLOOP_SIGN_KEY >"$work/reg" 2>/dev/null </dev/null || true
  tr -d '\r' <"$work/reg" | awk '$1 == "FONTLOOP_SIGN_KEY" { print $3 }'
}

# What a program the user starts gets in its environment.
key_in_new_programs() {
  wine cmd /c set >"$work/env" 2>/dev/null </dev/null || true
  grep -a '^FONTLOOP_SIGN_KEY=' "$work/env" | tr -d '\r' || true
}

wrong_key=ffeeddccbbaa99887766554433221100

# Whether the service on PORT answers /font/version signed with KEY, and
# refuses it signed with another key, as no program that answers anything
# does.
answers_with() {  # PORT KEY
  local body
  body=$(curl -fs --max-time 5 "http://127.0.0.1:$1/font/version?$(FONTLOOP_SIGN_KEY=$2 scripts/sign.sh /font/version)") ||
    return 1
  [[ $body == '"v1.0.2"' ]] || return 1
  ! curl -fs --max-time 5 -o /dev/null \
    "http://127.0.0.1:$1/font/version?$(FONTLOOP_SIGN_KEY=$wrong_key scripts/sign.sh /font/version)"
}

# The port on which the service answers with KEY, waited for.
serving_port() {  # KEY
  local p
  for _ in $(seq 100); do
    for p in "${ports[@]}"; do
      if answers_with "$p" "$1"; then
        echo "$p"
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

# The port the last script said fontloop runs on.
reported_port() { grep -oE 'running on 127\.0\.0\.1:[0-9]+' "$work/out" | tail -n1 | cut -d: -f2 || true; }

expect_installed() {  # KEY
  [[ $(key_file_key "$dir") == "$1" ]] || fail "the key file holds '$(key_file_key "$dir")', not $1"
  [[ -z $(user_variable) ]] || fail "the user variable FONTLOOP_SIGN_KEY is set"
  [[ -z $(key_in_new_programs) ]] || fail "a program the user starts gets FONTLOOP_SIGN_KEY"
  for f in fontloop.exe fontengine.dll fontloop-helper.js start.cmd stop.cmd check.cmd uninstall.cmd \
    README-windows.txt LICENSE.txt; do
    [[ -f $dir/$f ]] || fail "$dir/$f is missing"
  done
  [[ -f $link ]] || fail "no shortcut in the Startup folder"
  serving_port "$1" >/dev/null || fail "the service does not answer with the key $1"
}

# The last script said that fontloop runs on PORT, and it answers there with
# KEY.
expect_reported() {  # PORT KEY
  [[ $(reported_port) == "$1" ]] || fail "the script did not say that fontloop runs on 127.0.0.1:$1"
  answers_with "$1" "$2" || fail "the service does not answer on 127.0.0.1:$1 with the key $2"
}

expect_removed() {
  # Run from its own folder, uninstall leaves the folder to a copy of itself
  # that waits until the first has ended.
  for _ in $(seq 60); do
    [[ -e $dir ]] || compgen -G "$user/Temp/fontloop-*install*" >/dev/null || break
    sleep 0.5
  done
  [[ -z $(user_variable) ]] || fail "FONTLOOP_SIGN_KEY is still set"
  [[ ! -e $dir ]] || fail "$dir (with the key) is still there"
  [[ ! -e $link ]] || fail "the Startup shortcut is still there"
  if compgen -G "$user/Temp/fontloop-*install*" >/dev/null; then fail "files of the installer are left in Temp"; fi
  nothing_answers || fail "something still answers on the service's ports"
}

# Another program on the first port: KIND "refuses" answers every request
# with status 500 and "sign wrong" (as another key's fontloop would), "404"
# with status 404, "anything" with status 200 and a version.
start_stranger() {  # KIND
  python3 - "$1" <<'EOF' &
import http.server
import sys

status, body = {"refuses": (500, b"sign wrong"), "404": (404, b"404 page not found"),
                "anything": (200, b'"v1.0.2"')}[sys.argv[1]]


class Stranger(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        self.send_response(status)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


http.server.HTTPServer(("127.0.0.1", 31248), Stranger).serve_forever()
EOF
  stranger_pid=$!
  for _ in $(seq 50); do
    curl -s --max-time 2 -o /dev/null http://127.0.0.1:31248/ && return 0
    sleep 0.1
  done
  fail "the stand-in program does not answer on 31248"
}

stop_stranger() {
  kill "$stranger_pid"
  wait "$stranger_pid" 2>/dev/null || true
  stranger_pid=
}

# A prefix left by an interrupted run starts clean.
run_cmd "$unpacked" uninstall.cmd >/dev/null || true
wine reg delete 'HKCU\Environment' /v FONTLOOP_SIGN_KEY /f >/dev/null 2>&1 </dev/null || true

echo "install-test-windows: install with a key file that holds no key, piped into tee"
mkdir -p "$dir"
printf 'not-a-key\r\n' >"$dir/key"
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
grep -q "does not hold 32 hexadecimal digits" "$work/out" || fail "install did not say that the old key is invalid"
key=$(printed_key)
[[ -n $key ]] || fail "install printed no key"
expect_installed "$key"

echo "install-test-windows: the commands of README-windows.txt"
readme_line '"%LOCALAPPDATA%\\fontloop\\check\.cmd"' || fail "check.cmd failed while the service runs"
grep -q 'answers on 127\.0\.0\.1:[0-9]* and lists [0-9]* font faces' "$work/out" || fail "check.cmd did not report the service"
grep -q "$key" "$work/out" || fail "check.cmd did not show the key"
readme_line 'type ' || fail "showing the key file failed"
grep -q "$key" "$work/out" || fail "the README's command did not show the key"
readme_line '"%LOCALAPPDATA%\\fontloop\\stop\.cmd"' || fail "stop.cmd failed"
nothing_answers || fail "the service still answers after stop.cmd"
if readme_line '"%LOCALAPPDATA%\\fontloop\\check\.cmd"'; then fail "check.cmd succeeded with the service stopped"; fi
grep -q "does not answer" "$work/out" || fail "check.cmd did not say that nothing answers"
readme_line '"%LOCALAPPDATA%\\fontloop\\start\.cmd"' || fail "start.cmd failed"
expect_installed "$key"

echo "install-test-windows: start.cmd leaves the key out of the console that ran it"
printf '@echo off\r\ncall "%%LOCALAPPDATA%%\\fontloop\\start.cmd"\r\nset\r\n' >"$work/console-after-start.cmd"
run_cmd "$work" console-after-start.cmd >/dev/null || fail "start.cmd failed"
grep -q "already running" "$work/out" || fail "start.cmd did not say that fontloop runs"
if grep -q '^FONTLOOP_SIGN_KEY=' "$work/out"; then fail "start.cmd left FONTLOOP_SIGN_KEY in its caller's environment"; fi

echo "install-test-windows: a log-on starts it"
run_cmd "$dir" stop.cmd >/dev/null || fail "stop.cmd failed"
nothing_answers || fail "the service still answers after stop.cmd"
# Without --init, wineboot runs what a log-on runs, the Startup folder too.
wine wineboot.exe >/dev/null 2>&1 </dev/null || fail "wineboot failed"
expect_installed "$key"

echo "install-test-windows: install again over the running service"
pid_before=$(<"$dir/plop.lock")
run_cmd "$unpacked" install.cmd || fail "the second install.cmd failed"
[[ $(printed_key) == "$key" ]] || fail "the second install did not keep the key"
grep -q "Stopping the running fontloop" "$work/out" || fail "the second install did not stop the service"
expect_installed "$key"
[[ $(<"$dir/plop.lock") != "$pid_before" ]] || fail "the service was not started anew"

echo "install-test-windows: a second user, whose name holds a space, installs and checks"
run_cmd "$dir" stop.cmd >/dev/null || fail "stop.cmd failed"
mkdir -p "$second_prefix"
as_second wineboot --init >/dev/null 2>&1 </dev/null
# Unpacked where users unpack, into a folder whose name holds a space.
second_downloads="$second_prefix/drive_c/users/$second_user/Downloads/fontloop 1.0.2"
mkdir -p "$second_downloads"
cp -r "$unpacked" "$second_downloads/"
as_second run_cmd "$second_downloads/fontloop" install.cmd || fail "the second user's install.cmd failed"
second_key=$(printed_key)
[[ -n $second_key && $second_key != "$key" ]] || fail "the second user's install printed '$second_key', not a key of its own"
expect_reported 31248 "$second_key"
[[ $(key_file_key "$second_dir") == "$second_key" ]] || fail "the second user's key file does not hold the key"
as_second run_cmd "$second_dir" check.cmd || fail "the second user's check.cmd failed"
grep -q 'answers on 127\.0\.0\.1:31248 and lists' "$work/out" || fail "the second user's check.cmd did not report its service"
as_second run_cmd "$second_dir" stop.cmd >/dev/null || fail "the second user's stop.cmd failed"
nothing_answers || fail "the second user's service still answers after stop.cmd"
as_second wine wineboot.exe >/dev/null 2>&1 </dev/null || fail "wineboot failed for the second user"
[[ $(serving_port "$second_key") == 31248 ]] || fail "the second user's log-on did not start its service"

echo "install-test-windows: with the second user's service on 31248, this user's install and check find their own"
run_cmd "$unpacked" install.cmd || fail "install.cmd failed beside the second user's service"
[[ $(printed_key) == "$key" ]] || fail "install did not keep the key"
expect_reported 32496 "$key"
run_cmd "$dir" check.cmd || fail "check.cmd failed"
grep -q 'answers on 127\.0\.0\.1:32496 and lists' "$work/out" || fail "check.cmd did not report this user's service"
grep -q "$key" "$work/out" || fail "check.cmd did not show this user's key"
as_second run_cmd "$second_dir" check.cmd || fail "the second user's check.cmd failed"
grep -q 'answers on 127\.0\.0\.1:31248 and lists' "$work/out" || fail "the second user's check.cmd did not report its service"
as_second run_cmd "$second_dir" uninstall.cmd || fail "the second user's uninstall.cmd failed"
second_temp="$second_prefix/drive_c/users/$second_user/Temp"
for _ in $(seq 60); do
  [[ -e $second_dir ]] || compgen -G "$second_temp/fontloop-*" >/dev/null || break
  sleep 0.5
done
[[ ! -e $second_dir ]] || fail "the second user's folder is still there"
if compgen -G "$second_temp/fontloop-*" >/dev/null; then fail "files of the uninstaller are left in the second user's Temp"; fi
if curl -s --max-time 5 -o /dev/null http://127.0.0.1:31248/; then fail "the second user's service still answers"; fi

for kind in refuses 404 anything; do
  case $kind in
    refuses) what="refuses every request" ;;
    404) what="answers 404" ;;
    anything) what="answers 200 and a version to anything" ;;
  esac
  echo "install-test-windows: another program on 31248, which $what"
  run_cmd "$dir" stop.cmd >/dev/null || fail "stop.cmd failed"
  start_stranger "$kind"
  if run_cmd "$dir" check.cmd; then fail "check.cmd took the program on 31248 for fontloop"; fi
  grep -q "does not answer: it is not running" "$work/out" || fail "check.cmd did not say that fontloop does not run"
  run_cmd "$unpacked" install.cmd || fail "install.cmd failed beside the program on 31248"
  expect_reported 32496 "$key"
  run_cmd "$dir" check.cmd || fail "check.cmd failed"
  grep -q 'answers on 127\.0\.0\.1:32496 and lists' "$work/out" || fail "check.cmd did not report the service on 32496"
  run_cmd "$dir" stop.cmd >/dev/null || fail "stop.cmd failed"
  # By its path: cmd reads a bare "start.cmd" as its command "start".
  run_cmd "$dir" '.\start.cmd' || fail "start.cmd failed beside the program on 31248"
  expect_reported 32496 "$key"
  stop_stranger
done

echo "install-test-windows: uninstall from the installed folder"
run_cmd "$dir" uninstall.cmd || fail "uninstall.cmd failed"
expect_removed

echo "install-test-windows: install after an uninstall makes a new key"
run_cmd "$unpacked" install.cmd || fail "install.cmd failed"
new_key=$(printed_key)
[[ -n $new_key && $new_key != "$key" ]] || fail "install after uninstall printed '$new_key', not a new key"
expect_installed "$new_key"

echo "install-test-windows: upgrade over an install that kept the key in the user variable"
# What such an install left: the folder without a key file, the key in
# HKCU\Environment, a Startup shortcut to fontloop.exe itself, and the
# service started with the key every program got.
own=00112233445566778899aabbccddeeff
run_cmd "$dir" stop.cmd >/dev/null || fail "stop.cmd failed"
rm "$dir/key"
wine reg add 'HKCU\Environment' /v FONTLOOP_SIGN_KEY /t REG_SZ /d "$own" /f >/dev/null 2>&1 </dev/null
[[ $(key_in_new_programs) == "FONTLOOP_SIGN_KEY=$own" ]] || fail "the user variable does not reach new programs, so the test shows nothing"
printf '@echo off\r\nstart "" /d "%%LOCALAPPDATA%%\\fontloop" "%%LOCALAPPDATA%%\\fontloop\\fontloop.exe"\r\n' >"$work/old-start.cmd"
run_cmd "$work" old-start.cmd >/dev/null || fail "the old way of starting fontloop failed"
serving_port "$own" >/dev/null || fail "fontloop started the old way does not answer with the user variable's key"
run_cmd "$unpacked" install.cmd || fail "install.cmd failed"
[[ $(printed_key) == "$own" ]] || fail "the upgrade did not keep the user variable's key"
grep -q "Stopping the running fontloop" "$work/out" || fail "the upgrade did not stop the service"
expect_installed "$own"
run_cmd "$unpacked" uninstall.cmd || fail "uninstall.cmd failed"
grep -q "fontloop is removed" "$work/out" || fail "uninstall did not finish"
expect_removed

echo "install-test-windows: passed"
