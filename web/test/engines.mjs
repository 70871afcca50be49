// The three browser engines behind one small interface, so that one test body
// runs in each: launch() gives a session with
//   version       the browser's name and version, for the test's report;
//   open(url)     loads a page and waits for its load event;
//   call(name, ...args)  awaits window.testPage[name](...args) in the page and
//                 gives its JSON result (a rejection in the page throws here);
//   click(selector)  a real click (the user's input) on the page's element;
//   evaluate(expression)  the expression's JSON value in the page;
//   watchPopup()  starts watching for the next window the page opens; gives
//                 { opened }, a Promise of that window, with
//                 click(selector), press(selector, ms) (the pointer held
//                 down on the element that long, then let go), text(selector),
//                 evaluate(expression) and closed();
//   frameHas(selector)  whether a frame of the page shows such an element;
//   close().
// Chromium (Debian's) through playwright-core, Firefox ESR through
// puppeteer-core over WebDriver BiDi, WebKitGTK's MiniBrowser through
// WebKitWebDriver (classic WebDriver over HTTP); MiniBrowser needs an X
// display, which scripts/web-test.sh provides with xvfb-run.
import { execFile, spawn } from 'node:child_process';
import { once } from 'node:events';
import { existsSync, readdirSync } from 'node:fs';
import { connect, createServer } from 'node:net';
import { createServer as createHttpServer } from 'node:http';

import { chromium } from 'playwright-core';
import puppeteer from 'puppeteer-core';

const CHROMIUM = process.env.FONTLOOP_CHROMIUM ?? '/usr/bin/chromium';
const FIREFOX = process.env.FONTLOOP_FIREFOX ?? '/usr/bin/firefox-esr';
const WEBKIT_DRIVER = process.env.FONTLOOP_WEBKIT_DRIVER ?? '/usr/bin/WebKitWebDriver';
const CHROMIUM_ARGS = [
  '--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
  '--disable-sync', '--no-first-run', '--disable-default-apps', '--mute-audio',
];

// Every launch gets a new, empty profile of its own.
export const launchChromium = (extraArgs = [], { headless = true } = {}) =>
  chromium.launch({ executablePath: CHROMIUM, headless, args: [...CHROMIUM_ARGS, ...extraArgs], timeout: 30000 });

// The same call in every engine: the page's function, awaited, its failure
// carried back as text.
async function callInPage({ name, args }) {
  try {
    return { value: await window.testPage[name](...args) };
  } catch (error) {
    return { error: `${error?.name}: ${error?.message}` };
  }
}

function unwrap(name, outcome) {
  if (outcome?.error !== undefined) throw new Error(`testPage.${name} failed in the page: ${outcome.error}`);
  return outcome?.value;
}

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

// A window of playwright-core or puppeteer-core, driven alike.
function pageWindow(page) {
  const center = async (selector) => {
    const box = await (await page.$(selector)).boundingBox();
    return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
  };
  return {
    click: async (selector) => {
      const { x, y } = await center(selector);
      // A button whose handler closes its own window (Deny) may close it
      // before the browser has acknowledged the release of the pointer, and
      // the driver then fails the click that did happen: the window closing
      // is its outcome, which the test checks.
      try {
        await page.mouse.click(x, y);
      } catch (error) {
        if (page.isClosed()) return;
        const closed = new Promise((done) => page.once('close', () => done(true)));
        if (!(await Promise.race([closed, sleep(2000).then(() => false)]))) throw error;
      }
    },
    press: async (selector, ms) => {
      const { x, y } = await center(selector);
      await page.mouse.move(x, y);
      await page.mouse.down();
      await sleep(ms);
      await page.mouse.up();
    },
    text: (selector) => page.$eval(selector, (element) => element.textContent),
    evaluate: (expression) => page.evaluate(expression),
    closed: () => page.isClosed(),
  };
}

// playwright-core and puppeteer-core pages are driven alike; `popups` gives
// the next window the page opens.
function pageSession(browser, page, version, nextPopup, frames) {
  return {
    version,
    open: async (url) => {
      await page.goto(url, { waitUntil: 'load' });
    },
    call: async (name, ...args) => unwrap(name, await page.evaluate(callInPage, { name, args })),
    click: (selector) => pageWindow(page).click(selector),
    evaluate: (expression) => page.evaluate(expression),
    watchPopup: async () => ({ opened: nextPopup().then(pageWindow) }),
    frameHas: async (selector) => {
      for (const frame of frames()) {
        if (frame === page.mainFrame()) continue;
        if (await frame.$(selector).catch(() => null)) return true;
      }
      return false;
    },
    close: () => browser.close(),
  };
}

async function launchChromiumSession() {
  const browser = await launchChromium();
  const context = await browser.newContext();
  const page = await context.newPage();
  page.setDefaultTimeout(30000);
  return pageSession(browser, page, `Chromium ${browser.version()}`, () => context.waitForEvent('page'),
    () => page.frames());
}

async function launchFirefoxSession() {
  const browser = await puppeteer.launch({
    browser: 'firefox', protocol: 'webDriverBiDi', executablePath: FIREFOX, headless: true, timeout: 60000,
  });
  const page = await browser.newPage();
  page.setDefaultTimeout(30000);
  const nextPopup = () => new Promise((resolve) => page.once('popup', resolve));
  return pageSession(browser, page, await browser.version(), nextPopup, () => page.frames());
}

function miniBrowser() {
  if (process.env.FONTLOOP_MINIBROWSER) return process.env.FONTLOOP_MINIBROWSER;
  // Debian installs it under the multiarch directory of libwebkit2gtk-4.1-0.
  for (const dir of readdirSync('/usr/lib')) {
    const path = `/usr/lib/${dir}/webkit2gtk-4.1/MiniBrowser`;
    if (existsSync(path)) return path;
  }
  throw new Error('MiniBrowser not found (package libwebkit2gtk-4.1-0)');
}

async function freePort() {
  const server = createServer().listen(0, '127.0.0.1');
  await once(server, 'listening');
  const { port } = server.address();
  server.close();
  await once(server, 'close');
  return port;
}

// A proxy for WebKit's HTTPS requests that takes `hostname` to 127.0.0.1:
// WebKitGTK has no flag that maps a name, and the system's resolver would
// need the name in /etc/hosts, which a test cannot change where it runs (in
// a chroot, say). Every other tunnel it refuses; MiniBrowser sends it no
// request for 127.0.0.1 or localhost.
async function startNameProxy(hostname) {
  const server = createHttpServer((request, response) => response.writeHead(403).end());
  server.on('connect', (request, client, head) => {
    const [host, port] = request.url.split(':');
    if (host !== hostname || !/^\d+$/.test(port ?? '')) {
      client.end('HTTP/1.1 403 Forbidden\r\n\r\n');
      return;
    }
    const upstream = connect(Number(port), '127.0.0.1', () => {
      client.write('HTTP/1.1 200 Connection Established\r\n\r\n');
      if (head.length) upstream.write(head);
      upstream.pipe(client);
      client.pipe(upstream);
    });
    const close = () => {
      upstream.destroy();
      client.destroy();
    };
    upstream.on('error', close);
    client.on('error', close);
  });
  server.listen(0, '127.0.0.1');
  await once(server, 'listening');
  return {
    address: `127.0.0.1:${server.address().port}`,
    stop: () => new Promise((done) => {
      server.closeAllConnections?.();
      server.close(() => done());
    }),
  };
}

async function launchWebKitSession({ acceptInsecureCerts = false, proxyFor = null } = {}) {
  if (!process.env.DISPLAY) throw new Error('MiniBrowser needs an X display: run under xvfb-run');
  const port = await freePort();
  const proxy = proxyFor ? await startNameProxy(proxyFor) : null;
  const output = [];
  const driver = spawn(WEBKIT_DRIVER, [`--port=${port}`], { stdio: ['ignore', 'pipe', 'pipe'] });
  driver.stdout.on('data', (chunk) => output.push(String(chunk)));
  driver.stderr.on('data', (chunk) => output.push(String(chunk)));
  const exited = new Promise((done) => {
    driver.once('exit', done);
    driver.once('error', done);
  });
  const stopDriver = async () => {
    driver.kill('SIGTERM');
    await exited;
    await proxy?.stop();
  };

  const base = `http://127.0.0.1:${port}`;
  const command = async (method, path, body) => {
    const response = await fetch(`${base}${path}`, {
      method,
      headers: { 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const { value } = await response.json();
    if (!response.ok) throw new Error(`WebDriver ${method} ${path}: ${value?.error} ${value?.message}`);
    return value;
  };

  try {
    // The driver is ready once it answers its status.
    const deadline = Date.now() + 20000;
    for (;;) {
      const ready = await command('GET', '/status').then((status) => status?.ready, () => false);
      if (ready) break;
      if (driver.exitCode !== null || Date.now() > deadline) {
        throw new Error(`WebKitWebDriver did not start; its output:\n${output.join('')}`);
      }
      await new Promise((done) => setTimeout(done, 100));
    }
    const session = await command('POST', '/session', {
      capabilities: {
        alwaysMatch: {
          'webkitgtk:browserOptions': {
            binary: miniBrowser(),
            args: ['--automation', ...(proxy ? [`--proxy=http://${proxy.address}`, '--ignore-host=127.0.0.1,localhost'] : [])],
          },
          timeouts: { script: 60000, pageLoad: 30000 },
          ...(acceptInsecureCerts ? { acceptInsecureCerts } : {}),
        },
      },
    });
    const id = session.sessionId;
    const { browserName, browserVersion } = session.capabilities;
    const at = (path) => `/session/${id}${path}`;
    const main = await command('GET', at('/window'));
    // WebDriver drives one window at a time: each step names the one it needs.
    let current = main;
    const use = async (handle) => {
      if (current !== handle) await command('POST', at('/window'), { handle });
      current = handle;
    };
    const find = (selector) => command('POST', at('/element'), { using: 'css selector', value: selector });
    // The pointer to the middle of the element, in the viewport's coordinates.
    const pointer = async (selector, steps) => {
      const { x, y } = await command('POST', at('/execute/sync'), {
        script: `const box = document.querySelector(arguments[0]).getBoundingClientRect();
          return { x: Math.round(box.x + box.width / 2), y: Math.round(box.y + box.height / 2) };`,
        args: [selector],
      });
      await command('POST', at('/actions'), {
        actions: [{
          type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' },
          actions: [{ type: 'pointerMove', origin: 'viewport', x, y }, ...steps],
        }],
      }).finally(() => command('DELETE', at('/actions')).catch(() => {}));
    };
    // Xvfb has no window manager, so no window gets the keyboard focus of
    // its own, as a new window does on a desktop: it is given here, found by
    // its title once its page has one (MiniBrowser puts "[Automation]" before
    // it).
    const focusWindow = async (handle) => {
      await use(handle);
      let title = '';
      for (let i = 0; i < 200 && !title; i++) {
        title = await command('GET', at('/title')).catch(() => '');
        if (!title) await sleep(50);
      }
      const pattern = `${title.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}$`;
      await new Promise((done, fail) => execFile('xdotool', ['search', '--sync', '--name', pattern, 'windowfocus'],
        { timeout: 10000 }, (error) => (error ? fail(error) : done())));
    };
    const windowOf = (handle) => ({
      click: async (selector) => {
        await use(handle);
        await pointer(selector, [{ type: 'pointerDown', button: 0 }, { type: 'pointerUp', button: 0 }]);
      },
      press: async (selector, ms) => {
        await use(handle);
        await pointer(selector,
          [{ type: 'pointerDown', button: 0 }, { type: 'pause', duration: ms }, { type: 'pointerUp', button: 0 }]);
      },
      text: async (selector) => {
        await use(handle);
        return command('POST', at('/execute/sync'), {
          script: 'return document.querySelector(arguments[0]).textContent;', args: [selector],
        });
      },
      evaluate: async (expression) => {
        await use(handle);
        return command('POST', at('/execute/sync'), { script: `return (${expression});`, args: [] });
      },
      closed: async () => !(await command('GET', at('/window/handles'))).includes(handle),
    });
    return {
      version: `${browserName} (WebKitGTK) ${browserVersion}`,
      open: async (url) => {
        await use(main);
        await command('POST', at('/url'), { url });
      },
      call: async (name, ...args) => {
        await use(main);
        return unwrap(name, await command('POST', at('/execute/async'), {
          script: `const done = arguments[arguments.length - 1];
            (${callInPage})(arguments[0]).then(done);`,
          args: [{ name, args }],
        }));
      },
      click: (selector) => windowOf(main).click(selector),
      evaluate: (expression) => windowOf(main).evaluate(expression),
      watchPopup: async () => {
        const before = await command('GET', at('/window/handles'));
        const opened = (async () => {
          for (let i = 0; i < 200; i++) {
            const fresh = (await command('GET', at('/window/handles'))).find((handle) => !before.includes(handle));
            if (fresh) {
              await focusWindow(fresh);
              return windowOf(fresh);
            }
            await sleep(50);
          }
          throw new Error('no window opened');
        })();
        opened.catch(() => {});
        return { opened };
      },
      frameHas: async (selector) => {
        await use(main);
        try {
          await command('POST', at('/frame'), { id: 0 });
          await find(selector);
          return true;
        } catch {
          return false;
        } finally {
          await command('POST', at('/frame'), { id: null }).catch(() => {});
        }
      },
      close: async () => {
        await command('DELETE', `/session/${id}`).catch(() => {});
        await stopDriver();
      },
    };
  } catch (error) {
    await stopDriver();
    throw error;
  }
}

// nativeLocalFonts: whether the engine has its own window.queryLocalFonts.
export const ENGINES = [
  { name: 'Chromium', nativeLocalFonts: true, launch: launchChromiumSession },
  { name: 'Firefox', nativeLocalFonts: false, launch: launchFirefoxSession },
  { name: 'WebKit', nativeLocalFonts: false, launch: launchWebKitSession },
];

// A browser that takes `site` (https://NAME:PORT, served on 127.0.0.1:PORT)
// for a public web site: NAME reaches 127.0.0.1, the site's certificate is
// trusted, and the browser counts the site's address as public, so that it
// asks the user before the page may reach 127.0.0.1. The session also has
// setPermission(state), the answer given as the site's settings give it
// ('granted' or 'denied'): the permission changes, and a request that the
// prompt holds stays held. Chromium runs with a window (under Xvfb): without
// one it denies every prompt at once.
export async function launchPublicSession(engineName, { site, spki }) {
  const { hostname, port } = new URL(site);
  if (engineName === 'Chromium') {
    const browser = await launchChromium([
      `--host-resolver-rules=MAP ${hostname} 127.0.0.1`,
      `--ip-address-space-overrides=127.0.0.1:${port}=public`,
      `--ignore-certificate-errors-spki-list=${spki}`,
    ], { headless: false });
    const context = await browser.newContext();
    const page = await context.newPage();
    page.setDefaultTimeout(30000);
    const session = pageSession(browser, page, `Chromium ${browser.version()}`, () => context.waitForEvent('page'),
      () => page.frames());
    const cdp = await context.newCDPSession(page);
    const { targetInfo } = await cdp.send('Target.getTargetInfo');
    const browserCdp = await browser.newBrowserCDPSession();
    session.setPermission = (state) => browserCdp.send('Browser.setPermission', {
      permission: { name: 'loopback-network' }, setting: state, origin: site, browserContextId: targetInfo.browserContextId,
    });
    session.pages = () => context.pages().length;
    return session;
  }
  if (engineName === 'Firefox') {
    const browser = await puppeteer.launch({
      browser: 'firefox', protocol: 'webDriverBiDi', executablePath: FIREFOX, headless: true, timeout: 60000,
      acceptInsecureCerts: true,
      extraPrefsFirefox: {
        'network.dns.forceResolve': '127.0.0.1',
        'network.lna.address_space.public.override': `127.0.0.1:${port}`,
      },
    });
    const page = await browser.newPage();
    page.setDefaultTimeout(30000);
    const nextPopup = () => new Promise((resolve) => page.once('popup', resolve));
    const session = pageSession(browser, page, await browser.version(), nextPopup, () => page.frames());
    session.setPermission = (state) =>
      browser.defaultBrowserContext().setPermission(site, { permission: { name: 'loopback-network' }, state });
    session.pages = async () => (await browser.pages()).length;
    return session;
  }
  return launchWebKitSession({ acceptInsecureCerts: true, proxyFor: hostname });
}
