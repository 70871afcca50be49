// The client in Chromium, Firefox and WebKit, one test body for all three: a
// page written for the browser's own window.queryLocalFonts runs on the
// polyfill, and the kept list answers at once, is refreshed, and reports a
// font file added to the service's folder. The page comes from another origin
// than the service, so every answer it reads passes the service's CORS rules.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { copyFile, readFile, rm } from 'node:fs/promises';
import { join } from 'node:path';

import { ENGINES } from './engines.mjs';
import { ADDED_FONT as ADDED, FIXTURE, startService, startStaticServer } from './harness.mjs';

const FIXTURE_NAMES = Object.keys(FIXTURE.faces).sort();
const WITH_ADDED = [...FIXTURE_NAMES, ADDED.postscript].sort();

let web;
before(async () => {
  web = await startStaticServer();
});
after(async () => {
  await web?.stop();
});

for (const engine of ENGINES) {
  describe(engine.name, { timeout: 180000 }, () => {
    let service;
    let browser;
    let visits = 0;
    // A new document each time (the query differs), on the same origin, so
    // what the page kept in IndexedDB stays.
    const visit = (fragment = '') =>
      browser.open(`${web.origin}/test/pages/local-fonts.html?visit=${++visits}#key=${service.key}${fragment}`);

    before(async () => {
      service = await startService();
      browser = await engine.launch();
      console.log(`# ${engine.name}: ${browser.version}`);
    });
    after(async () => {
      await browser?.close();
      await service?.stop();
    });

    test('the polyfill steps in only where the browser has no queryLocalFonts', async () => {
      await visit();
      assert.deepEqual(await browser.call('setup'), {
        hadNative: engine.nativeLocalFonts,
        installed: !engine.nativeLocalFonts,
        nativeKept: engine.nativeLocalFonts,
      });
    });

    test('a page written for the browser API gets the faces and loads one from its bytes', async () => {
      await visit('&hide-native');
      assert.equal((await browser.call('setup')).installed, true);
      const used = await browser.call('useLocalFonts', 'LiberationMono');
      assert.deepEqual(used.faces, FIXTURE_NAMES.map((postscriptName) => {
        const { family, style } = FIXTURE.faces[postscriptName];
        return { postscriptName, fullName: style === 'Regular' ? family : `${family} ${style}`, family, style };
      }));
      assert.equal(used.type, 'font/ttf');
      assert.equal(used.size, (await readFile(FIXTURE.faces.LiberationMono.file)).length);
      assert.equal(used.status, 'loaded');
      assert.ok(used.drawsDifferently, 'the loaded face draws the text');
    });

    test('the kept list answers at once, is refreshed, and reports an added font file', async () => {
      const added = join(service.systemFonts, ADDED.name);
      try {
        await visit('&hide-native');
        assert.deepEqual((await browser.call('names', { fresh: true })).names, FIXTURE_NAMES);

        await copyFile(ADDED.file, added);
        await visit('&hide-native');
        // Nothing from the service yet, and the old list: the kept one.
        assert.deepEqual(await browser.call('names'), { names: FIXTURE_NAMES, listAnswers: 0 });
        assert.deepEqual(await browser.call('firstChange'), [{ added: [ADDED.postscript], removed: [] }]);

        // The next visit starts from the refreshed list; its own refresh finds
        // nothing new.
        await visit('&hide-native');
        assert.deepEqual(await browser.call('names'), { names: WITH_ADDED, listAnswers: 0 });
        const seen = await browser.call('refreshed');
        assert.deepEqual([seen.listRequests, seen.listAnswers, seen.changes], [1, 1, []]);

        // A fresh list waits for the service, and reports the removal.
        await rm(added);
        await visit('&hide-native');
        assert.deepEqual(await browser.call('names', { fresh: true }), { names: FIXTURE_NAMES, listAnswers: 1 });
        assert.deepEqual(await browser.call('firstChange'), [{ added: [], removed: [ADDED.postscript] }]);
      } finally {
        await rm(added, { force: true });
      }
    });
  });
}
