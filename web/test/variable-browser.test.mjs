// A named instance of a variable font drawn in a real browser, from a public
// HTTPS site (as public-origin.test.mjs serves one): the page picks
// "Inter Bold" from the service's list of Debian's Inter, makes its FontFace
// with fontFace() and draws it; its width must be the variable face's own at
// wght 700, and wider than the regular face's. And from a service of before
// the list of instances, the same page gets the faces alone.
import { after, afterEach, before, beforeEach, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { once } from 'node:events';
import { readFileSync } from 'node:fs';
import { createServer } from 'node:http';

import { PORTS } from '../fontloop.js';
import { launchPublicSession } from './engines.mjs';
import { newKey, startService, startStaticServer, testCertificate } from './harness.mjs';

const NAME = 'app.example';
const INTER = '/usr/share/fonts/truetype/inter-vf/Inter.var.ttf';

// A service of before "/font/faces", which answers it as any unknown path
// (404, no cross-origin headers), and lists Inter's face alone in
// "/font/list"; its "/font/version" and "/font/file" as the service's. It
// checks no signature.
async function startOlderService() {
  const font = readFileSync(INTER);
  const listed = {
    PostScript: 'Inter', FileName: 'Inter.var.ttf', FontName: 'Inter', FamilyName: 'Inter', Stretch: 5, Weight: 400,
    Slant: 0, Style: 'Regular', Path: INTER,
  };
  const server = createServer((request, response) => {
    const headers = { 'Access-Control-Allow-Origin': '*', 'Access-Control-Allow-Private-Network': 'true' };
    const path = new URL(request.url, 'http://x').pathname;
    if (path === '/font/version') response.writeHead(200, { ...headers, 'Content-Type': 'application/json' }).end('"v1.0.2"');
    else if (path === '/font/list') response.writeHead(200, { ...headers, 'Content-Type': 'application/json' }).end(JSON.stringify([listed]));
    else if (path === '/font/file') response.writeHead(200, { ...headers, 'Content-Type': 'font/ttf' }).end(font);
    else response.writeHead(404, { 'Content-Type': 'text/plain; charset=utf-8' }).end('404 page not found\n');
  });
  server.listen(PORTS[0], '127.0.0.1');
  await once(server, 'listening');
  return { key: newKey(), stop: () => new Promise((done) => { server.closeAllConnections(); server.close(done); }) };
}

let tls;
let web;
before(async () => {
  tls = testCertificate([NAME]);
  web = await startStaticServer({ tls });
});
after(async () => {
  await web?.stop();
});
const site = () => `https://${NAME}:${web.port}`;

for (const engine of ['Chromium', 'Firefox']) {
  describe(engine, { timeout: 120000 }, () => {
    let browser;
    let service;
    beforeEach(async () => {
      browser = await launchPublicSession(engine, { site: site(), spki: tls.spki });
    });
    afterEach(async () => {
      await browser?.close();
      await service?.stop();
      browser = null;
      service = null;
    });

    async function drawBold() {
      await browser.open(`${site()}/test/pages/variable.html#key=${service.key}`);
      await browser.setPermission('granted');
      return browser.call('drawBold');
    }

    test('"Inter Bold" picked from the list draws at wght 700', async () => {
      service = await startService({ fixture: { system: [{ from: INTER, to: 'Inter.var.ttf' }], user: [] } });
      const drawn = await drawBold();
      console.log(`# ${engine}: ${browser.version}: ${JSON.stringify(drawn)}`);
      assert.ok(drawn.names.includes('Inter Bold'), `"Inter Bold" is listed: ${drawn.names}`);
      assert.deepEqual(drawn.bold, { postscriptName: 'Inter_700wght', coordinates: { wght: 700, slnt: 0 } });
      assert.ok(drawn.boldWidth > drawn.regularWidth + 10, `bold is wider: ${drawn.boldWidth} vs ${drawn.regularWidth}`);
      assert.ok(Math.abs(drawn.boldWidth - drawn.reference) < 0.5, `exactly wght 700: ${drawn.boldWidth} vs ${drawn.reference}`);
      assert.ok(Math.abs(drawn.boldAt700 - drawn.boldWidth) < 0.5, 'the instance ignores the text\'s weight');
      assert.ok(Math.abs(drawn.regularAt700 - drawn.reference) < 0.5, 'the face itself follows the text\'s weight');
    });

    test('from an older service, whose 404 the browser hides, the page gets the faces alone', async () => {
      service = await startOlderService();
      assert.deepEqual(await drawBold(), { names: ['Inter'] });
    });
  });
}
