// The client on a public HTTPS site, as web applications are: the page comes
// from https://app.example (a certificate of a test authority made for this
// run, the name mapped to 127.0.0.1), which each browser takes for a public
// address. Chromium and Firefox then ask the user before the page may reach
// 127.0.0.1: the answer comes 8 s later, past the client's time limit, as
// the site's settings give it (the permission changes, and the request that
// the prompt held stays held). WebKit lets no HTTPS page reach
// http://127.0.0.1 at all.
import { after, afterEach, before, beforeEach, describe, test } from 'node:test';
import assert from 'node:assert/strict';

import { launchPublicSession } from './engines.mjs';
import { FIXTURE, startService, startStaticServer, testCertificate } from './harness.mjs';

const NAME = 'app.example';
const FIXTURE_NAMES = Object.keys(FIXTURE.faces).sort();
const ANSWER_AFTER_MS = 8000;
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

let tls;
let web;
let service;
before(async () => {
  tls = testCertificate([NAME]);
  web = await startStaticServer({ tls });
  service = await startService();
});
after(async () => {
  await web?.stop();
  await service?.stop();
});
const site = () => `https://${NAME}:${web.port}`;
let visits = 0;
const page = (fragment) => `${site()}/test/pages/public.html?visit=${++visits}${fragment}`;

for (const engine of ['Chromium', 'Firefox']) {
  describe(engine, { timeout: 180000 }, () => {
    // A new browser for each test: nothing was asked or answered yet.
    let browser;
    beforeEach(async () => {
      browser = await launchPublicSession(engine, { site: site(), spki: tls.spki });
    });
    afterEach(async () => {
      await browser?.close();
      browser = null;
    });

    // Starts a list while the browser asks, and answers after 8 s.
    async function listAnsweredLate(answer) {
      await browser.open(page(`#key=${service.key}`));
      console.log(`# ${engine}: ${browser.version}`);
      assert.equal(await browser.call('permission'), 'prompt');
      await browser.call('startList');
      await sleep(ANSWER_AFTER_MS);
      assert.equal(await browser.call('settled'), false, 'still waiting for the user');
      await browser.setPermission(answer);
      return browser.call('result');
    }

    test('the user allows it 8 s after the browser asked: the client waited, and lists the fonts', async () => {
      assert.deepEqual(await listAnsweredLate('granted'), { value: FIXTURE_NAMES });
    });

    test('the user blocks it 8 s after the browser asked: "blocked", with a reason a page can show', async () => {
      const { code, message } = await listAnsweredLate('denied');
      assert.equal(code, 'blocked');
      assert.match(message, /browser blocked this page from reaching the fontloop service/);
    });

    test('Connect before the browser\'s question is settled: no window covers the prompt, and one opens once it is answered', async () => {
      await browser.open(page(''));
      const windows = await browser.pages();
      await browser.click('#connect');
      await sleep(ANSWER_AFTER_MS);
      assert.equal(await browser.pages(), windows, 'no pairing window while the browser asks');
      assert.equal(await browser.call('settled'), false, 'pairing still waits for the user');
      let watch = await browser.watchPopup();
      await browser.setPermission('granted');
      // Once allowed, the pairing window opens while the click still counts
      // (Chromium's here); where it no longer does (Firefox's), pair() says
      // to click again, and the next click opens it.
      const first = await Promise.race([
        watch.opened.then((popup) => ({ popup })), browser.call('result').then((result) => ({ result }))]);
      let popup = first.popup;
      if (!popup) {
        assert.equal(first.result.code, 'popup-blocked');
        assert.match(first.result.message, /click again/);
        watch = await browser.watchPopup();
        await browser.click('#connect');
        popup = await watch.opened;
      }
      console.log(`# ${engine}: the window opened ${first.popup ? 'after the answer' : 'on the next click'}`);
      for (let i = 0; i < 200 && !(await popup.evaluate("document.getElementById('deny') !== null").catch(() => false)); i++) {
        await sleep(50);
      }
      assert.match(await popup.evaluate('document.title'), /^fontloop: allow a site to use your fonts\?$/);
      assert.match(await popup.text('#origin'), new RegExp(NAME.replace('.', '\\.')));
      await popup.click('#deny');
      assert.equal((await browser.call('result')).code, 'denied');
    });
  });
}

describe('WebKit', { timeout: 120000 }, () => {
  let browser;
  before(async () => {
    browser = await launchPublicSession('WebKit', { site: site() });
    console.log(`# WebKit: ${browser.version}`);
  });
  after(async () => {
    await browser?.close();
  });

  test('an HTTPS page is "blocked", with a reason a page can show', async () => {
    await browser.open(page(`#key=${service.key}`));
    await browser.call('startList');
    const { code, message } = await browser.call('result');
    assert.equal(code, 'blocked');
    assert.match(message, /^this browser does not let secure pages reach local programs/);
  });
});
