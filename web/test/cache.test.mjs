// Unit tests of the kept list and of the polyfill, on fake-indexeddb and a
// fake service whose list the test changes and whose answers it can hold back.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { webcrypto } from 'node:crypto';
import { once } from 'node:events';

import { IDBFactory } from 'fake-indexeddb';

import { FontloopClient, FontloopError, installLocalFontsPolyfill } from '../fontloop.js';
import { fakeFetch, json, serviceError } from './fake-fetch.mjs';

const crypto = globalThis.crypto ?? webcrypto;
const KEY = '000102030405060708090a0b0c0d0e0f';

const record = (PostScript, Path = `C:\\Windows\\Fonts\\${PostScript}.ttf`, Weight = 400) => ({
  PostScript, FileName: Path.split('\\').at(-1), FontName: PostScript, FamilyName: PostScript.split('-')[0],
  Stretch: 5, Weight, Slant: 0, Style: Weight === 700 ? 'Bold' : 'Regular', Path,
});
const A = record('Alpha');
const B = record('Beta');
const C = record('Gamma');

// A service whose /font/list answers `list`; while `hold` is set, list
// requests wait until release(), which answers them, and every later one, with
// the list as it is then.
function fakeService(list) {
  const service = {
    list,
    hold: false,
    waiting: [],
    release() {
      service.hold = false;
      for (const answer of service.waiting.splice(0)) answer(json(service.list));
    },
  };
  const { fetch, calls } = fakeFetch((url) => {
    if (url.pathname !== '/font/list') return json('v1.0.2');
    if (!service.hold) return json(service.list);
    return new Promise((answer) => service.waiting.push(answer));
  });
  service.fetch = fetch;
  service.listRequests = () => calls.filter((call) => call.url.pathname === '/font/list').length;
  return service;
}

const clientOf = (service, indexedDB, extra = {}) =>
  new FontloopClient({ key: KEY, crypto, fetch: service.fetch, indexedDB, ...extra });
const names = (faces) => faces.map((face) => face.postscriptName);

test('a later visit answers from the kept list before the service does, then reports the change', async () => {
  const indexedDB = new IDBFactory();
  const service = fakeService([A, B]);
  assert.deepEqual(names(await clientOf(service, indexedDB).queryLocalFonts()), ['Alpha', 'Beta']);

  service.list = [A, C];
  service.hold = true;
  const client = clientOf(service, indexedDB);
  const change = once(client, 'fontschange');
  // The service has not answered yet: this can only be the kept list.
  assert.deepEqual(names(await client.queryLocalFonts()), ['Alpha', 'Beta']);
  assert.equal(client.port, null);
  assert.ok(client.refreshing, 'a refresh is under way');
  service.release();
  const [event] = await change;
  assert.deepEqual(names(event.added), ['Gamma']);
  assert.deepEqual(names(event.removed), ['Beta']);
  assert.equal(typeof event.added[0].blob, 'function');
  await client.refreshing;

  // The refreshed list is kept: the next visit starts from it.
  const next = clientOf(service, indexedDB);
  let changed = false;
  next.addEventListener('fontschange', () => { changed = true; });
  assert.deepEqual(names(await next.queryLocalFonts()), ['Alpha', 'Gamma']);
  await next.refreshing;
  assert.equal(changed, false, 'the same list is no change');
});

test('fresh asks the service, and a face described anew is removed and added', async () => {
  const indexedDB = new IDBFactory();
  const service = fakeService([A, B]);
  const client = clientOf(service, indexedDB);
  const [faceA, faceB] = await client.queryLocalFonts();
  const [blobA, blobB] = [await faceA.blob(), await faceB.blob()];
  const bolder = { ...B, Weight: 700, Style: 'Bold' };
  service.list = [A, bolder];
  const change = once(client, 'fontschange');
  const before = service.listRequests();
  assert.deepEqual(await client.listFonts({ fresh: true }), [A, bolder]);
  assert.equal(service.listRequests(), before + 1);
  assert.equal(client.refreshing, null, 'no background refresh besides');
  const [event] = await change;
  assert.deepEqual(event.added.map((face) => face.record), [bolder]);
  assert.deepEqual(event.removed.map((face) => face.record), [B]);
  // The file of a face described anew may have changed: it is fetched again.
  assert.equal(await event.added[0].blob() === blobB, false);
  assert.equal(await faceA.blob(), blobA);
});

test('an older answer never replaces a newer one', async () => {
  const indexedDB = new IDBFactory();
  const service = fakeService([A]);
  const client = clientOf(service, indexedDB);
  await client.listFonts();
  service.hold = true;
  await client.listFonts(); // the kept list; its refresh now waits
  service.hold = false;
  service.list = [A, B];
  assert.deepEqual(await client.listFonts({ fresh: true }), [A, B]);
  service.list = [A]; // what the held, older request answers
  const events = [];
  client.addEventListener('fontschange', (event) => events.push(names(event.added)));
  service.release();
  await client.refreshing;
  assert.deepEqual(events, []);
  assert.deepEqual(await client.listFonts(), [A, B]);
});

test('the list is kept per key and port, and the key is never stored', async () => {
  const indexedDB = new IDBFactory();
  const service = fakeService([A]);
  await clientOf(service, indexedDB).listFonts();

  const otherKey = new FontloopClient({ key: 'ff'.repeat(16), crypto, fetch: service.fetch, indexedDB });
  const before = service.listRequests();
  await otherKey.listFonts();
  assert.equal(service.listRequests(), before + 1, 'another key finds nothing kept');

  const entries = await new Promise((done, fail) => {
    const open = indexedDB.open('fontloop-client');
    open.onerror = () => fail(open.error);
    open.onsuccess = () => {
      const all = open.result.transaction('lists').objectStore('lists').getAll();
      all.onsuccess = () => done(all.result);
    };
  });
  assert.equal(entries.length, 2);
  for (const entry of entries) {
    assert.match(entry.id, /^127\.0\.0\.1 [0-9a-f]{32} 31248$/);
    const text = JSON.stringify(entry).toLowerCase();
    assert.ok(!text.includes(KEY) && !text.includes('ff'.repeat(16)), entry.id);
  }
});

test('without a usable IndexedDB every list comes from the service', async () => {
  const refusing = {
    open() {
      const request = {};
      queueMicrotask(() => {
        request.error = new Error('InvalidStateError');
        request.onerror?.();
      });
      return request;
    },
  };
  const cases = [
    ['none at all', { indexedDB: undefined }],
    ['open throws', { indexedDB: { open() { throw new Error('SecurityError'); } } }],
    ['open fails, as in a private window', { indexedDB: refusing }],
    ['turned off', { indexedDB: new IDBFactory(), cache: false }],
  ];
  for (const [what, options] of cases) {
    const service = fakeService([A]);
    const client = clientOf(service, options.indexedDB, options);
    assert.deepEqual(await client.listFonts(), [A], what);
    service.list = [A, B];
    assert.deepEqual(await client.listFonts(), [A, B], what);
    assert.equal(service.listRequests(), 2, what);
  }
});

test('a failed background refresh is an event, and the kept list still answers', async () => {
  const indexedDB = new IDBFactory();
  const service = fakeService([A]);
  await clientOf(service, indexedDB).listFonts();
  const { fetch } = fakeFetch((url) => (url.pathname === '/font/list' ? serviceError('time wrong') : json('v1.0.2')));
  const client = new FontloopClient({ key: KEY, crypto, fetch, indexedDB });
  const failed = once(client, 'refreshfailed');
  assert.deepEqual(await client.listFonts(), [A]);
  const [event] = await failed;
  assert.ok(event.error instanceof FontloopError);
  assert.equal(event.error.serviceMessage, 'time wrong');
  await assert.rejects(client.listFonts({ fresh: true }), { code: 'refused' });
});

test('the polyfill defines queryLocalFonts only where there is none', async () => {
  const service = fakeService([B, A]);
  const scope = {};
  const client = installLocalFontsPolyfill({ key: KEY, crypto, fetch: service.fetch, scope });
  assert.ok(client instanceof FontloopClient);
  const faces = await scope.queryLocalFonts({ postscriptNames: ['Beta'] });
  assert.deepEqual(faces.map((f) => [f.postscriptName, f.fullName, f.family, f.style]), [['Beta', 'Beta', 'Beta', 'Regular']]);
  assert.deepEqual(names(await scope.queryLocalFonts()), ['Alpha', 'Beta']);

  const own = async () => [];
  const browser = { queryLocalFonts: own };
  assert.equal(installLocalFontsPolyfill({ key: KEY, crypto, scope: browser }), null);
  assert.equal(browser.queryLocalFonts, own);

  for (const where of [{}, { queryLocalFonts: own }]) {
    assert.throws(() => installLocalFontsPolyfill({ key: 'not a key', crypto, scope: where }), TypeError);
  }
});
