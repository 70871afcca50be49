// Pairing in Chromium, Firefox and WebKit, one test body for all three: a
// page of one origin clicks Connect, the test clicks Allow in the window that
// opens, and the page lists the fonts with its own key; that key from a page
// of another origin is refused, and refused after Revoke; Deny gives
// `denied`; a press on Allow that began at once grants nothing; the pairing
// window does not show in a frame; a bad origin gets 400. The site's two
// origins are one static server reached as 127.0.0.1 and as localhost.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { get } from 'node:http';

import { ENGINES } from './engines.mjs';
import { FIXTURE, startService, startStaticServer } from './harness.mjs';

const FIXTURE_NAMES = Object.keys(FIXTURE.faces).sort();
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

let web;
before(async () => {
  web = await startStaticServer();
});
after(async () => {
  await web?.stop();
});

for (const engine of ENGINES) {
  describe(engine.name, { timeout: 240000 }, () => {
    let service;
    let browser;
    let visits = 0;
    const site = () => `http://127.0.0.1:${web.port}`;
    const otherSite = () => `http://localhost:${web.port}`;
    const visit = (origin) => browser.open(`${origin}/test/pages/pairing.html?visit=${++visits}`);
    const pairPage = (origin) => `http://127.0.0.1:${service.port}/pair?origin=${encodeURIComponent(origin)}`;

    // Clicks Connect and gives the pairing window once its page is there.
    async function connect() {
      const watch = await browser.watchPopup();
      await browser.click('#connect');
      const popup = await watch.opened;
      for (let i = 0; i < 200; i++) {
        if (await popup.evaluate("document.getElementById('allow') !== null").catch(() => false)) return popup;
        await sleep(50);
      }
      throw new Error('the pairing window never showed its page');
    }
    const allowEnabled = (popup) => popup.evaluate("document.getElementById('allow').disabled === false");
    async function untilAllowEnabled(popup) {
      for (let i = 0; i < 200; i++) {
        if (await allowEnabled(popup)) return;
        await sleep(50);
      }
      throw new Error(`Allow was never enabled: ${await popup.text('#status')}`);
    }

    before(async () => {
      service = await startService();
      browser = await engine.launch();
      console.log(`# ${engine.name}: ${browser.version}`);
    });
    after(async () => {
      await browser?.close();
      await service?.stop();
    });

    test('Deny gives denied, and nothing is kept', async () => {
      await visit(site());
      const popup = await connect();
      assert.equal(await allowEnabled(popup), false, 'Allow waits');
      await popup.click('#deny');
      assert.deepEqual(await browser.call('outcome'), { error: 'denied' });
      assert.deepEqual(await browser.call('setup'), { paired: false, stored: null });
    });

    test('a press on Allow that began before it was enabled grants nothing; a click after does', async () => {
      await visit(site());
      const popup = await connect();
      // Pressed at once, let go well after Allow was enabled.
      await popup.press('#allow', 1800);
      assert.equal(await allowEnabled(popup), true);
      assert.equal(await browser.call('waiting'), true, 'still waiting for the user');
      assert.equal(service.key.length, 32);

      await popup.click('#allow');
      const { paired } = await browser.call('outcome');
      assert.equal(paired.port, service.port);
      assert.match(paired.key, /^[0-9a-f]{32}$/);
      assert.notEqual(paired.key, service.key);
    });

    test('the page lists the fonts with its own key, kept for its next visit; another origin is refused it', async () => {
      await visit(site());
      const { stored } = await browser.call('setup');
      assert.ok(stored, 'the key was kept');
      assert.deepEqual(await browser.call('namesWith', null), { names: FIXTURE_NAMES });

      await visit(otherSite());
      assert.deepEqual(await browser.call('setup'), { paired: false, stored: null });
      assert.deepEqual(await browser.call('namesWith', stored.key), { error: 'refused' });
      assert.deepEqual(await browser.call('namesWith', service.key), { names: FIXTURE_NAMES });

      // Revoked in the list of paired sites, the key is refused from its own origin too.
      await browser.open(`http://127.0.0.1:${service.port}/pairings`);
      await browser.click(`button[data-origin="${site()}"]`);
      for (let i = 0; i < 100 && !/no longer paired/.test(await browser.evaluate("document.getElementById('status').textContent")); i++) {
        await sleep(50);
      }
      // The origins still listed, so that a failure says which.
      const listed = await browser.evaluate('[...document.querySelectorAll("button[data-origin]")].map((button) => button.dataset.origin)');
      assert.deepEqual(listed, []);
      await visit(site());
      assert.deepEqual(await browser.call('namesWith', stored.key), { error: 'refused' });
    });

    test('the pairing window shows in no frame, and a bad origin gets a page that says why', async () => {
      await visit(site());
      await browser.call('frame', pairPage(site()));
      assert.equal(await browser.frameHas('#allow'), false);

      const bad = pairPage(`${site()}/`);
      // Asked as a navigation is (Node's fetch would say it is a fetch, and get 403).
      const status = await new Promise((done, fail) => {
        get(bad, { headers: { 'Sec-Fetch-Mode': 'navigate', 'Sec-Fetch-Dest': 'document' } }, (response) => {
          response.resume();
          done(response.statusCode);
        }).on('error', fail);
      });
      assert.equal(status, 400);
      await browser.open(bad);
      assert.match(await browser.evaluate('document.body.textContent'), /is refused: it has a path/);
    });
  });
}
