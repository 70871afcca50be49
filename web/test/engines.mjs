// The three browser engines behind one small interface, so that one test body
// runs in each: launch() gives a session with
//   version       the browser's name and version, for the test's report;
//   open(url)     loads a page and waits for its load event;
//   call(name, ...args)  awaits window.testPage[name](...args) in the page and
//                 gives its JSON result (a rejection in the page throws here);
//   close().
// Chromium (Debian's) through playwright-core, Firefox ESR through
// puppeteer-core over WebDriver BiDi, WebKitGTK's MiniBrowser through
// WebKitWebDriver (classic WebDriver over HTTP); MiniBrowser needs an X
// display, which scripts/web-test.sh provides with xvfb-run.
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { existsSync, readdirSync } from 'node:fs';
import { createServer } from 'node:net';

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
export const launchChromium = (extraArgs = []) =>
  chromium.launch({ executablePath: CHROMIUM, headless: true, args: [...CHROMIUM_ARGS, ...extraArgs], timeout: 30000 });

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

// playwright-core and puppeteer-core pages are driven alike.
function pageSession(browser, page, version) {
  return {
    version,
    open: async (url) => {
      await page.goto(url, { waitUntil: 'load' });
    },
    call: async (name, ...args) => unwrap(name, await page.evaluate(callInPage, { name, args })),
    close: () => browser.close(),
  };
}

async function launchChromiumSession() {
  const browser = await launchChromium();
  const page = await browser.newPage();
  page.setDefaultTimeout(30000);
  return pageSession(browser, page, `Chromium ${browser.version()}`);
}

async function launchFirefoxSession() {
  const browser = await puppeteer.launch({
    browser: 'firefox', protocol: 'webDriverBiDi', executablePath: FIREFOX, headless: true, timeout: 60000,
  });
  const page = await browser.newPage();
  page.setDefaultTimeout(30000);
  return pageSession(browser, page, await browser.version());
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

async function launchWebKitSession() {
  if (!process.env.DISPLAY) throw new Error('MiniBrowser needs an X display: run under xvfb-run');
  const port = await freePort();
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
          'webkitgtk:browserOptions': { binary: miniBrowser(), args: ['--automation'] },
          timeouts: { script: 60000, pageLoad: 30000 },
        },
      },
    });
    const id = session.sessionId;
    const { browserName, browserVersion } = session.capabilities;
    return {
      version: `${browserName} (WebKitGTK) ${browserVersion}`,
      open: async (url) => {
        await command('POST', `/session/${id}/url`, { url });
      },
      call: async (name, ...args) => unwrap(name, await command('POST', `/session/${id}/execute/async`, {
        script: `const done = arguments[arguments.length - 1];
          (${callInPage})(arguments[0]).then(done);`,
        args: [{ name, args }],
      })),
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
