// The demo page in Debian's Chromium against the real service: the page comes
// from a second local origin (another port), as a web application's would.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { copyFile, mkdir, rm } from 'node:fs/promises';
import { join } from 'node:path';

import { FontloopClient } from '../fontloop.js';
import { launchChromium as launch } from './engines.mjs';
import { ADDED_FONT, FIXTURE, crypto, newKey, repoDir, startService, startStaticServer } from './harness.mjs';

const ARTIFACTS = process.env.FONTLOOP_ARTIFACTS ?? join(repoDir, 'test-artifacts');

let service;
let web;
let browser;
before(async () => {
  service = await startService();
  web = await startStaticServer();
  browser = await launch();
});
after(async () => {
  await browser?.close();
  await web?.stop();
  await service?.stop();
});

// Opens the demo with a key and waits until it has listed the fonts or failed.
async function openDemo(context, key) {
  const page = await context.newPage();
  page.setDefaultTimeout(20000);
  // Every request of the page's own origin succeeds (no favicon.ico 404).
  page.notFound = [];
  page.on('response', (response) => {
    if (response.url().startsWith(web.origin) && response.status() >= 400) page.notFound.push(response.url());
  });
  await page.goto(`${web.origin}/demo.html#key=${key}`);
  await page.waitForFunction(() => window.fontloopDemo?.ready);
  await page.evaluate(() => window.fontloopDemo.ready);
  return page;
}

test('the demo lists exactly the fixture\'s faces and previews them in their own fonts', { timeout: 90000 }, async () => {
  const context = await browser.newContext({ viewport: { width: 1000, height: 760 } });
  try {
    const page = await openDemo(context, service.key);
    assert.equal(await page.evaluate(() => window.fontloopDemo.error), null);
    assert.equal(await page.evaluate(() => window.fontloopDemo.port), service.port);

    const rows = await page.$$eval('.face', (els) => els.map((el) => el.dataset.postscript));
    assert.deepEqual([...rows].sort(), Object.keys(FIXTURE.faces).sort());
    const families = await page.$$eval('section.family', (els) =>
      els.map((el) => [el.dataset.family, el.querySelectorAll('.face').length]));
    assert.deepEqual(families, [['DejaVu Sans', 2], ['Liberation Mono', 1], ['Liberation Serif', 2]]);

    // Every face is loaded through FontFace from the bytes of /font/file.
    await page.waitForFunction(() => document.querySelectorAll('.face[data-state="loaded"]').length === 5);
    const probe = await page.evaluate(async () => {
      const row = document.querySelector('.face[data-postscript="LiberationMono"]');
      const name = row.dataset.fontFamily;
      const face = [...document.fonts].find((f) => f.family === name || f.family === `"${name}"`);
      // check() alone is true for a family nobody defined, so also compare
      // how the face and the fallback measure the same text.
      const ctx = document.createElement('canvas').getContext('2d');
      const text = 'iiiiiWWWWW mmmm';
      ctx.font = `40px "${name}", serif`;
      const withFace = ctx.measureText(text).width;
      ctx.font = '40px serif';
      const fallback = ctx.measureText(text).width;
      return { status: face?.status, check: document.fonts.check(`40px "${name}"`), withFace, fallback };
    });
    assert.equal(probe.status, 'loaded');
    assert.equal(probe.check, true);
    assert.ok(Math.abs(probe.withFace - probe.fallback) > 5, `the face renders (${probe.withFace} vs ${probe.fallback})`);

    await mkdir(ARTIFACTS, { recursive: true });
    await page.screenshot({ path: join(ARTIFACTS, 'web-demo.png'), fullPage: true });
    assert.deepEqual(page.notFound, []);

    // The search box narrows the list.
    await page.fill('#search', 'serif ital');
    const shown = await page.$$eval('.face:not([hidden])', (els) => els.map((el) => el.dataset.postscript));
    assert.deepEqual(shown, ['LiberationSerif-Italic']);
    assert.match(await page.textContent('#status'), /^1 of 5 faces$/);
  } finally {
    await context.close();
  }
});

test('a wrong key fails clearly in the page while the browser hides the service\'s reason', { timeout: 90000 }, async () => {
  const context = await browser.newContext();
  try {
    const wrongKey = newKey();
    const page = await openDemo(context, wrongKey);
    const error = await page.evaluate(() => window.fontloopDemo.error);
    assert.match(error, /refused by the fontloop service \(wrong key/);
    assert.match(await page.textContent('#status'), /refused by the fontloop service \(wrong key/);
    assert.equal(await page.$$eval('.face', (els) => els.length), 0);
    // Yesterday's key (each demo run makes a new one): the page offers the ways on.
    assert.deepEqual(await ways(page), { connect: true, keyform: true });
    await mkdir(ARTIFACTS, { recursive: true });
    await page.screenshot({ path: join(ARTIFACTS, 'web-demo-wrong-key.png') });

    // The service did say why, with a 500 that carries no CORS headers...
    const url = await new FontloopClient({ key: wrongKey, crypto }).signedUrl(service.port, '/font/list');
    const direct = await fetch(url);
    assert.equal(direct.status, 500);
    assert.equal(direct.headers.get('access-control-allow-origin'), null);
    assert.equal(await direct.text(), 'sign wrong\n');
    // ...which a page of another origin may not read: its fetch rejects.
    const inPage = await page.evaluate(async (target) => {
      try {
        const response = await fetch(target);
        return { read: await response.text() };
      } catch (e) {
        return { rejected: e.name };
      }
    }, url);
    assert.deepEqual(inPage, { rejected: 'TypeError' });

    // With the right key, a file the service cannot find fails as clearly.
    const missing = await page.evaluate(async (key) => {
      const { FontloopClient } = await import('/fontloop.js');
      try {
        await new FontloopClient({ key }).fontFile('zzz.ttf');
        return null;
      } catch (e) {
        return { code: e.code, message: e.message };
      }
    }, service.key);
    assert.equal(missing?.code, 'refused');
    assert.match(missing.message, /no such font file/);
  } finally {
    await context.close();
  }
});

// Whether the page shows Connect and the key form.
const ways = (page) => page.evaluate(() => ({
  connect: !document.getElementById('connect').hidden, keyform: !document.getElementById('keyform').hidden,
}));

test('the demo page never stays on "Starting…": a mistyped key, and the page opened as a file', { timeout: 90000 }, async () => {
  const context = await browser.newContext();
  try {
    const page = await openDemo(context, 'not-a-key');
    assert.match(await page.textContent('#status'), /The key in the address is no fontloop key/);
    assert.deepEqual(await ways(page), { connect: true, keyform: true });
    // A key pasted with its line end is taken.
    await page.fill('#keyinput', `${service.key}\n`);
    await page.click('#keyform button');
    await page.waitForFunction(() => document.querySelectorAll('.face').length === 5);

    const file = await context.newPage();
    await file.goto(`file://${join(repoDir, 'web', 'demo.html')}`);
    assert.match(await file.textContent('#status'), /must come from a web server/);
  } finally {
    await context.close();
  }
});

test('a public page reaches the service once local network access is granted', { timeout: 90000 }, async () => {
  // Chromium treats the demo's origin as a public web site.
  const publicBrowser = await launch([`--ip-address-space-overrides=127.0.0.1:${web.port}=public`]);
  try {
    // Without the permission the browser blocks it (headless denies the
    // prompt), which shows the override took effect.
    const denied = await publicBrowser.newContext();
    const blockedPage = await openDemo(denied, service.key);
    assert.match(await blockedPage.evaluate(() => window.fontloopDemo.error), /browser blocked this page/);
    await denied.close();

    const granted = await publicBrowser.newContext();
    await granted.grantPermissions(['local-network-access'], { origin: web.origin });
    const page = await openDemo(granted, service.key);
    assert.equal(await page.evaluate(() => window.fontloopDemo.error), null);
    const rows = await page.$$eval('.face', (els) => els.map((el) => el.dataset.postscript));
    assert.deepEqual([...rows].sort(), Object.keys(FIXTURE.faces).sort());
    await page.waitForFunction(() => document.querySelectorAll('.face[data-state="loaded"]').length === 5);
    await granted.close();
  } finally {
    await publicBrowser.close();
  }
});

test('a second visit shows the kept list at once and marks the faces added since', { timeout: 90000 }, async () => {
  const context = await browser.newContext({ viewport: { width: 1000, height: 760 } });
  const added = join(service.systemFonts, ADDED_FONT.name);
  const marked = (page) => page.$$eval('.face[data-new]', (els) => els.map((el) => el.dataset.postscript));
  const rows = (page) => page.$$eval('.face', (els) => els.length);
  try {
    const first = await openDemo(context, service.key);
    assert.deepEqual(await first.evaluate(() => window.fontloopDemo.first), { source: 'service', count: 5 });
    await first.close();

    await copyFile(ADDED_FONT.file, added);
    const second = await openDemo(context, service.key);
    assert.deepEqual(await second.evaluate(() => window.fontloopDemo.first), { source: 'kept', count: 5 });
    await second.evaluate(() => window.fontloopDemo.refreshed);
    assert.deepEqual(await marked(second), [ADDED_FONT.postscript]);
    assert.equal(await rows(second), 6);
    assert.equal(await second.textContent('#status'), '6 of 6 faces, 1 new since the last visit');
    await second.waitForFunction(() => document.querySelectorAll('.face[data-state="loaded"]').length === 6);
    await mkdir(ARTIFACTS, { recursive: true });
    await second.screenshot({ path: join(ARTIFACTS, 'web-demo-new-face.png'), fullPage: true });
    await second.close();

    // By the third visit the face is no longer new.
    const third = await openDemo(context, service.key);
    await third.evaluate(() => window.fontloopDemo.refreshed);
    assert.deepEqual(await third.evaluate(() => window.fontloopDemo.first), { source: 'kept', count: 6 });
    assert.deepEqual(await marked(third), []);
  } finally {
    await rm(added, { force: true });
    await context.close();
  }
});
