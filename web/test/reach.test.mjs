// Unit tests of the client while the browser asks the user whether a page
// may reach this computer's programs, and of the service that moved or went
// away. A browser holds such a request, neither connecting nor failing, until
// the user answers; an answer given in the site's settings releases the
// permission but not the held request. Fetch, the page and the permission are
// faked.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { webcrypto } from 'node:crypto';

import { FontloopClient, FontloopError, PORTS } from '../fontloop.js';
import { fakeFetch, fakePage, fakePermission, held, json, refused } from './fake-fetch.mjs';

const crypto = globalThis.crypto ?? webcrypto;
const KEY = '000102030405060708090a0b0c0d0e0f';
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

// The service on PORTS[1] once the browser lets requests through; the
// browser holds every request while `permission` is 'prompt'.
function browserFetch(permission, { port = PORTS[1] } = {}) {
  return fakeFetch((url, init) => {
    if (permission.state === 'prompt') return held(init);
    if (permission.state === 'denied') return refused();
    return url.port === String(port) ? json(url.pathname === '/font/list' ? [] : 'v1.0.2') : refused();
  });
}

test('while the browser asks, the client waits past its time limit and goes on with the user\'s answer', async () => {
  const cases = [
    // [answer, what the version request comes to]
    ['granted', { version: 'v1.0.2', port: PORTS[1] }],
    ['denied', { code: 'blocked' }],
  ];
  for (const [answer, want] of cases) {
    const permission = fakePermission('prompt');
    const { fetch, calls } = browserFetch(permission);
    let now = 1652400000000;
    const client = new FontloopClient({
      key: KEY, crypto, fetch, now: () => now, timeoutMs: 20, window: fakePage('https://app.example/', { permission }),
    });
    const asked = client.version().then((version) => ({ version, port: client.port }), (error) => ({ code: error.code }));
    await sleep(100); // five times the time limit
    assert.equal(calls.length, 1, `${answer}: one request, held`);
    now += 30000; // the user took half a minute
    permission.set(answer);
    assert.deepEqual(await asked, want, answer);
    if (answer === 'granted') {
      // Sent anew, with the time of its sending: the held one would be refused as too old.
      const versions = calls.filter((call) => call.url.pathname === '/font/version' && call.init.mode !== 'no-cors');
      assert.deepEqual(versions.slice(0, 2).map((call) => call.url.searchParams.get('t')), ['1652400000', '1652400030']);
      assert.ok(calls.every((call) => call.init.mode !== 'no-cors' || call.url.port !== String(PORTS[1])),
        'the held request is never taken for a hidden refusal');
    }
  }
});

test('where the browser does not ask, a port that neither answers nor fails gets the time limit', async () => {
  const cases = [
    // [page, permission] whose requests nobody holds for the user
    ['http://127.0.0.1:8000/demo.html', fakePermission('prompt')],
    ['https://app.example/', fakePermission('granted')],
  ];
  for (const [href, permission] of cases) {
    // Something on the first port that accepts and never answers.
    const { fetch } = fakeFetch((url, init) => (url.port === String(PORTS[0]) ? held(init) : json('v1.0.2')));
    const client = new FontloopClient({ key: KEY, crypto, fetch, timeoutMs: 20, window: fakePage(href, { permission }) });
    assert.equal(await client.version(), 'v1.0.2', href);
    assert.equal(client.port, PORTS[1]);
  }
});

test('a permission already denied, and WebKit on an HTTPS page, are "blocked" with a reason a page can show', async () => {
  const cases = [
    [fakePage('https://app.example/', { permission: fakePermission('denied') }), /blocked this page from reaching/],
    [fakePage('https://app.example/', { vendor: 'Apple Computer, Inc.' }), /^this browser does not let secure pages reach local programs/],
  ];
  for (const [page, message] of cases) {
    const { fetch } = fakeFetch(refused);
    const client = new FontloopClient({ key: KEY, crypto, fetch, window: page });
    await assert.rejects(client.queryLocalFonts(), (error) =>
      error instanceof FontloopError && error.code === 'blocked' && message.test(error.message));
  }
  // WebKit on a plain page, where nothing stops it: the service is simply not there.
  const { fetch } = fakeFetch(refused);
  const client = new FontloopClient({ key: KEY, crypto, fetch, window: fakePage('http://app.example/', { vendor: 'Apple Computer, Inc.' }) });
  await assert.rejects(client.version(), (error) => error.code === 'not-running');
});

test('a service that moved to another port is found again, and one that stopped is "not-running"', async () => {
  let serving = PORTS[0];
  const { fetch } = fakeFetch((url) => (url.port === String(serving) ? json(url.pathname === '/font/list' ? [] : 'v1.0.2') : refused()));
  const client = new FontloopClient({ key: KEY, crypto, fetch, cache: false });
  assert.equal(await client.version(), 'v1.0.2');
  assert.equal(client.port, PORTS[0]);
  for (const call of [(c) => c.version(), (c) => c.listFonts()]) {
    serving = serving === PORTS[0] ? PORTS[3] : PORTS[0];
    await call(client);
    assert.equal(client.port, serving);
  }
  serving = null;
  for (const call of [(c) => c.version(), (c) => c.listFonts(), (c) => c.fontFile('a.ttf')]) {
    await assert.rejects(call(client), (error) => error instanceof FontloopError && error.code === 'not-running');
  }
});

test('a download that breaks off is a FontloopError', async () => {
  const broken = () => new Response(new ReadableStream({ pull: (controller) => controller.error(new TypeError('network error')) }),
    { headers: { 'Content-Type': 'font/ttf' } });
  const { fetch } = fakeFetch((url) => (url.pathname === '/font/file' ? broken() : json('v1.0.2')));
  const client = new FontloopClient({ key: KEY, crypto, fetch });
  await assert.rejects(client.fontFile('a.ttf'), (error) => error instanceof FontloopError && error.code === 'bad-response');
});

test('the font files kept for blob() take at most fileCacheBytes; the one used last stays', async () => {
  const record = (name, size) => ({ PostScript: name, FileName: `${name}.ttf`, FontName: name, FamilyName: name,
    Stretch: 5, Weight: 400, Slant: 0, Style: 'Regular', Path: `/fonts/${name}.ttf`, size });
  const records = [record('A', 400), record('B', 400), record('C', 400), record('Huge', 5000)];
  const { fetch, calls } = fakeFetch((url) => {
    if (url.pathname === '/font/list') return json(records);
    if (url.pathname === '/font/version') return json('v1.0.2');
    const { size } = records.find((r) => r.Path === url.searchParams.get('fn'));
    return new Response(new Uint8Array(size), { headers: { 'Content-Type': 'font/ttf' } });
  });
  const client = new FontloopClient({ key: KEY, crypto, fetch, cache: false, fileCacheBytes: 1000 });
  const faces = Object.fromEntries((await client.queryLocalFonts()).map((face) => [face.postscriptName, face]));
  const fetched = () => calls.filter((call) => call.url.pathname === '/font/file').map((call) => call.url.searchParams.get('fn').slice(7, -4));
  const a = await faces.A.blob();
  await faces.B.blob();
  assert.equal(await faces.A.blob(), a, 'A is used again, so B is the older');
  await faces.C.blob(); // 1200 bytes: B goes
  await faces.A.blob();
  await faces.B.blob();
  assert.deepEqual(fetched(), ['A', 'B', 'C', 'B']);
  // A file larger than the whole room is given, not kept, and keeps nothing out.
  const huge = await faces.Huge.blob();
  assert.equal(huge.size, 5000);
  await faces.Huge.blob();
  assert.deepEqual(fetched(), ['A', 'B', 'C', 'B', 'Huge', 'Huge']);
});
