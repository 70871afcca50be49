#!/usr/bin/env bash
# Runs the web client's tests: its TypeScript declarations, a usage file and
# every JavaScript snippet of the documentation checked by tsc --strict in a
# browser project and in Node.js ones (test/types/check.mjs), unit tests of
# the client (with its kept list on fake-indexeddb), of the demo page's
# previews and of its package, the client against the real service,
# the client and its polyfill in Chromium, Firefox and WebKit, pairing in
# the three, the demo page in headless Chromium, and the client on a public
# HTTPS site in the three (the browser's own prompt answered late, in
# Chromium and Firefox; WebKit's refusal), and from there a named instance
# of a variable font picked and drawn in Chromium and Firefox.
# Installs what they need first: Node.js, npm, Chromium, Firefox ESR,
# WebKitGTK's WebDriver (which brings MiniBrowser), Xvfb and xdotool from Debian;
# playwright-core, puppeteer-core, fake-indexeddb, typescript and @types/node
# 18 to 26 from npm
# (they drive the Debian browsers; no browser is downloaded).
# The service binary is $FONTLOOP_BIN, else build/fontloop (built if missing).
# Screenshots go to test-artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."

need=()
command -v node >/dev/null || need+=(nodejs)
command -v npm >/dev/null || need+=(npm)
[[ -x /usr/bin/chromium ]] || need+=(chromium)
[[ -x /usr/bin/firefox-esr ]] || need+=(firefox-esr)
[[ -x /usr/bin/WebKitWebDriver ]] || need+=(webkit2gtk-driver)
command -v xvfb-run >/dev/null || need+=(xvfb)
command -v xauth >/dev/null || need+=(xauth)
# Gives MiniBrowser's pairing window the focus that a window manager would.
command -v xdotool >/dev/null || need+=(xdotool)
dejavu=/usr/share/fonts/truetype/dejavu
[[ -r $dejavu/DejaVuSans-Bold.ttf && -r $dejavu/DejaVuSerif.ttf ]] || need+=(fonts-dejavu-core)
[[ -r /usr/share/fonts/truetype/liberation2/LiberationSerif-Italic.ttf ]] || need+=(fonts-liberation2)
# A variable font with named instances, for the page that draws one.
[[ -r /usr/share/fonts/truetype/inter-vf/Inter.var.ttf ]] || need+=(fonts-inter-variable)
if ((${#need[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y --no-install-recommends "${need[@]}"
fi

export FONTLOOP_BIN=${FONTLOOP_BIN:-$PWD/build/fontloop}
if [[ ! -x $FONTLOOP_BIN ]]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
  cmake --build build --target fontloop
fi

cd web
# npm ci installs from scratch and asks the registry; node_modules installed
# from this very lock file is kept, so a second run needs no network.
if ! cmp -s package-lock.json node_modules/.installed-package-lock.json; then
  PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error
  cp package-lock.json node_modules/.installed-package-lock.json
fi
node test/types/check.mjs
# The tests stop their own service and browsers; the time limit is a backstop.
# WebKit's MiniBrowser draws on an X display: Xvfb, started on a free display
# number for this run. The files run one at a time: several of them start a
# service, which takes the first free port of the fixed list, and a client
# finds the service by trying those ports in order, so two files' services at
# once would each answer the other's clients.
#
# The public site's tests take https://app.example for a site on the web:
# each browser is told that the name is 127.0.0.1 (Chromium by a resolver
# rule, Firefox by a preference, WebKit through a proxy of the test's own).
tests=(test/client.test.mjs test/cache.test.mjs test/variable.test.mjs test/demo-preview.test.mjs test/package.test.mjs test/service.test.mjs
  test/pair.test.mjs test/reach.test.mjs test/collection.test.mjs test/engines.test.mjs test/pairing.test.mjs
  test/browser.test.mjs test/public-origin.test.mjs test/variable-browser.test.mjs)
timeout --kill-after=15 900 xvfb-run -a -s '-screen 0 1280x1024x24' node --test --test-concurrency=1 "${tests[@]}"
