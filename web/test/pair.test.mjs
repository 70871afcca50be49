// Unit tests of pairing in the client: what pair() opens and answers, which
// messages it takes, where it keeps the key, and a client and polyfill
// without a key. The window, the pairing window and fetch are faked.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { webcrypto } from 'node:crypto';

import {
  FontloopClient, FontloopError, PORTS, forgetPairing, installLocalFontsPolyfill, pair, storedPairing,
} from '../fontloop.js';
import { fakeFetch, fakePermission, held, json, refused, serviceError } from './fake-fetch.mjs';

const crypto = globalThis.crypto ?? webcrypto;
const SITE = 'https://app.example';
const PORT = PORTS[1];
const SERVICE = `http://127.0.0.1:${PORT}`;
const KEY = '00112233445566778899aabbccddeeff';

function memoryStorage() {
  const items = new Map();
  return {
    items,
    getItem: (name) => (items.has(name) ? items.get(name) : null),
    setItem: (name, value) => items.set(name, String(value)),
    removeItem: (name) => items.delete(name),
  };
}

// A page's window whose open() gives a fake pairing window (null: blocked).
// With `permission`, the page's browser has the Permissions API, and the
// click's activation lasts while `win.active` is true.
function fakeWindow({ blocked = false, permission = null } = {}) {
  const win = new EventTarget();
  win.location = new URL(`${SITE}/`);
  if (permission) {
    win.active = true;
    win.navigator = {
      permissions: { query: async ({ name }) => { if (name === 'loopback-network') return permission; throw new TypeError(name); } },
      userActivation: { get isActive() { return win.active; } },
    };
  }
  win.popup = null;
  win.open = (url, target, features) => {
    if (blocked) return null;
    win.popup = {
      opened: { url, target, features }, closed: false, location: { href: '' }, posted: [],
      postMessage(data, targetOrigin) { this.posted.push({ data, targetOrigin }); },
      close() { this.closed = true; },
    };
    return win.popup;
  };
  // A message as the browser delivers it to the page.
  win.deliver = (data, { source = win.popup, origin = SERVICE } = {}) =>
    win.dispatchEvent(Object.assign(new Event('message'), { data, source, origin }));
  return win;
}

const ping = fakeFetch((url) => (url.port === String(PORT) && url.pathname === '/pair/ping' ? json('fontloop') : refused()));
const settle = () => new Promise((done) => setTimeout(done, 0));

// Waits until pair() has pointed the pairing window at the service.
async function navigated(win) {
  for (let i = 0; i < 100 && !win.popup?.location.href; i++) await settle();
  return win.popup.location.href;
}

test('pair() opens the window at once, points it at the service, answers the hello, and keeps the key', async () => {
  const win = fakeWindow();
  const storage = memoryStorage();
  const pairing = pair({ window: win, fetch: ping.fetch, storage });
  assert.ok(win.popup, 'the window opens before anything is awaited');
  assert.equal(win.popup.opened.url, '');
  assert.equal(await navigated(win), `${SERVICE}/pair?origin=${encodeURIComponent(SITE)}`);

  win.deliver({ type: 'fontloop-pair-hello', nonce: 'n1' });
  assert.deepEqual(win.popup.posted, [{ data: { type: 'fontloop-pair-hello', nonce: 'n1' }, targetOrigin: SERVICE }]);
  win.deliver({ type: 'fontloop-pair', port: PORT, key: KEY });
  assert.deepEqual(await pairing, { port: PORT, key: KEY });
  assert.deepEqual(storedPairing({ storage }), { port: PORT, key: KEY });
  assert.equal(storedPairing({ storage, host: 'localhost' }), null);

  const client = new FontloopClient({ crypto, storage, fetch: ping.fetch, cache: false });
  assert.equal(client.paired, true);
  forgetPairing({ storage });
  assert.equal(storedPairing({ storage }), null);
  assert.equal(new FontloopClient({ crypto, storage }).paired, false);
});

test('pair() takes a key only from its own window, from the service\'s origin and port, in the right form', async () => {
  const win = fakeWindow();
  const storage = memoryStorage();
  const pairing = pair({ window: win, fetch: ping.fetch, storage });
  // Before the window is pointed at the service, nothing counts.
  win.deliver({ type: 'fontloop-pair', port: PORT, key: KEY });
  await navigated(win);
  const other = { postMessage() {} };
  const ignored = [
    [{ type: 'fontloop-pair', port: PORT, key: KEY }, { source: other }],
    [{ type: 'fontloop-pair', port: PORT, key: KEY }, { origin: 'http://127.0.0.1:31248' }],
    [{ type: 'fontloop-pair', port: PORT, key: KEY }, { origin: `http://localhost:${PORT}` }],
    [{ type: 'fontloop-pair', port: PORT, key: KEY }, { origin: SITE }],
    [{ type: 'fontloop-pair', port: PORTS[0], key: KEY }, {}],
    [{ type: 'fontloop-pair', port: PORT, key: KEY.toUpperCase() }, {}],
    [{ type: 'fontloop-pair', port: PORT, key: `${KEY}0` }, {}],
    [{ type: 'fontloop-pair', port: String(PORT), key: KEY }, {}],
    [{ type: 'fontloop-pair-denied' }, { source: other }],
    [{ type: 'fontloop-pair-hello', nonce: 'x' }, { origin: SITE }],
  ];
  for (const [data, from] of ignored) win.deliver(data, from);
  assert.deepEqual(win.popup.posted, []);
  assert.equal(storage.items.size, 0);
  win.deliver({ type: 'fontloop-pair', port: PORT, key: KEY });
  assert.deepEqual(await pairing, { port: PORT, key: KEY });
  // Once settled, it takes nothing more.
  win.deliver({ type: 'fontloop-pair', port: PORT, key: 'f'.repeat(32) });
  assert.equal(storedPairing({ storage }).key, KEY);
});

test('Deny, a closed window, a blocked window or no service reject, and keep nothing', async () => {
  const storage = memoryStorage();
  const expectCode = (code) => (error) => error instanceof FontloopError && error.code === code;

  let win = fakeWindow();
  let pairing = pair({ window: win, fetch: ping.fetch, storage });
  await navigated(win);
  win.deliver({ type: 'fontloop-pair-denied' });
  await assert.rejects(pairing, expectCode('denied'));
  assert.equal(win.popup.closed, true);

  win = fakeWindow();
  pairing = pair({ window: win, fetch: ping.fetch, storage });
  await navigated(win);
  win.popup.closed = true;
  await assert.rejects(pairing, expectCode('denied'));

  await assert.rejects(pair({ window: fakeWindow({ blocked: true }), fetch: ping.fetch, storage }), expectCode('popup-blocked'));

  win = fakeWindow();
  const nothing = fakeFetch(refused);
  await assert.rejects(pair({ window: win, fetch: nothing.fetch, storage }), expectCode('not-running'));
  assert.equal(win.popup.closed, true);
  assert.deepEqual(nothing.calls.map((call) => Number(call.url.port)), [...PORTS]);

  win = fakeWindow();
  win.location = { origin: 'null' };
  await assert.rejects(pair({ window: win, fetch: ping.fetch, storage }), expectCode('blocked'));
  assert.equal(win.popup, null, 'no window for a page that cannot pair');
  assert.equal(storage.items.size, 0);
});

test('a client without a key says so; one whose kept key is refused drops it', async () => {
  await assert.rejects(new FontloopClient({ crypto, storage: memoryStorage() }).version(),
    (error) => error.code === 'not-paired');

  const storage = memoryStorage();
  storage.setItem('fontloop-pairing', JSON.stringify({ host: '127.0.0.1', port: PORT, key: KEY }));
  const { fetch } = fakeFetch(() => serviceError('sign wrong'));
  const client = new FontloopClient({ crypto, storage, fetch, cache: false });
  assert.equal(client.paired, true);
  await assert.rejects(client.version(), (error) => error.code === 'refused');
  assert.equal(client.paired, false);
  assert.equal(storedPairing({ storage }), null);

  // A key given, not kept, stays.
  const given = new FontloopClient({ key: KEY, crypto, storage, fetch, cache: false });
  await assert.rejects(given.version(), (error) => error.code === 'refused');
  assert.equal(given.paired, true);

  // A file refused for a reason of its own keeps the key while the version
  // is still answered; refused both, the key goes.
  for (const { version, kept } of [{ version: () => json('v1.0.2'), kept: true }, { version: () => serviceError('sign wrong'), kept: false }]) {
    const storage = memoryStorage();
    storage.setItem('fontloop-pairing', JSON.stringify({ host: '127.0.0.1', port: PORT, key: KEY }));
    const routes = fakeFetch((url) => (url.pathname === '/font/version' ? version() : serviceError('no such file')));
    const client = new FontloopClient({ crypto, storage, fetch: routes.fetch, cache: false });
    await assert.rejects(client.fontFile('Gone.ttf'), (error) => error.code === 'refused');
    assert.equal(client.paired, kept);
    assert.equal(storedPairing({ storage }) !== null, kept);
  }
});

test('the polyfill pairs on the first query without a key, and needs a key, a kept pairing or pair: true', async () => {
  const storage = memoryStorage();
  assert.throws(() => installLocalFontsPolyfill({ scope: {}, crypto, storage }), TypeError);
  assert.throws(() => installLocalFontsPolyfill({ scope: {}, crypto, storage, key: 'xyz' }), TypeError);

  const win = fakeWindow();
  const signed = fakeFetch((url) => (url.pathname === '/pair/ping' && url.port === String(PORT) ? json('fontloop')
    : url.pathname === '/font/list' ? json([]) : url.pathname === '/font/version' ? json('v1.0.2') : refused()));
  const scope = {};
  const client = installLocalFontsPolyfill({ scope, crypto, storage, pair: true, fetch: signed.fetch, cache: false });
  // The page's window, as the polyfill finds it.
  globalThis.window = win;
  try {
    const query = scope.queryLocalFonts();
    assert.ok(win.popup, 'the first query opens the pairing window at once');
    await navigated(win);
    win.deliver({ type: 'fontloop-pair', port: PORT, key: KEY });
    assert.deepEqual(await query, []);
  } finally {
    delete globalThis.window;
  }
  assert.equal(client.paired, true);
  assert.ok(installLocalFontsPolyfill({ scope: {}, crypto, storage }), 'a kept pairing is enough');
});

test('pairing goes to this user\'s own service, past other users\' and other programs\'', async () => {
  // Another user's service on the first port, a stranger's page on the
  // second, this user's on the third.
  const answers = { [PORTS[0]]: () => json('fontloop-other-user'), [PORTS[1]]: () => json('hello'), [PORTS[2]]: () => json('fontloop') };
  const mixed = fakeFetch((url) => answers[url.port]?.() ?? refused());
  const win = fakeWindow();
  const pairing = pair({ window: win, fetch: mixed.fetch, storage: memoryStorage() });
  assert.equal(await navigated(win), `http://127.0.0.1:${PORTS[2]}/pair?origin=${encodeURIComponent(SITE)}`);
  win.deliver({ type: 'fontloop-pair', port: PORTS[2], key: KEY }, { origin: `http://127.0.0.1:${PORTS[2]}` });
  assert.deepEqual(await pairing, { port: PORTS[2], key: KEY });

  // Only another user's service answers: this user's is not running, and the message says whose answered.
  const others = fakeFetch((url) => (url.port === String(PORTS[0]) ? json('fontloop-other-user') : refused()));
  await assert.rejects(pair({ window: fakeWindow(), fetch: others.fetch, storage: memoryStorage() }), (error) =>
    error.code === 'not-running' && /only another user's answers/.test(error.message) && error.message.includes(String(PORTS[0])));
});

test('while the browser asks whether the page may reach this computer, the pairing window waits for the answer', async () => {
  const cases = [
    // [the user's answer, whether the click still counts by then, what pair() comes to]
    ['granted', true, 'paired'],
    ['granted', false, 'popup-blocked'],
    ['denied', true, 'blocked'],
  ];
  for (const [answer, stillActive, want] of cases) {
    const permission = fakePermission('prompt');
    const { fetch } = fakeFetch((url, init) => {
      if (permission.state === 'prompt') return held(init);
      return permission.state === 'granted' && url.port === String(PORT) ? json('fontloop') : refused();
    });
    const win = fakeWindow({ permission });
    const pairing = pair({ window: win, fetch, storage: memoryStorage(), timeoutMs: 20 }).then(
      (value) => (value.key === KEY ? 'paired' : value), (error) => error.code);
    await new Promise((done) => setTimeout(done, 100));
    assert.equal(win.popup, null, 'no window covers the browser\'s prompt');
    win.active = stillActive;
    permission.set(answer);
    if (want === 'paired') {
      assert.equal(await navigated(win), `${SERVICE}/pair?origin=${encodeURIComponent(SITE)}`);
      win.deliver({ type: 'fontloop-pair', port: PORT, key: KEY });
    }
    assert.equal(await pairing, want, `${answer}, ${stillActive}`);
    if (want !== 'paired') assert.equal(win.popup, null);
  }

  // Granted already, or denied already: the window opens at once, or never.
  const granted = fakeWindow({ permission: fakePermission('granted') });
  const pairing = pair({ window: granted, fetch: ping.fetch, storage: memoryStorage() });
  await navigated(granted);
  granted.popup.closed = true;
  await assert.rejects(pairing, (error) => error.code === 'denied');
  const denied = fakeWindow({ permission: fakePermission('denied') });
  await assert.rejects(pair({ window: denied, fetch: ping.fetch, storage: memoryStorage() }), (error) => error.code === 'blocked');
  assert.equal(denied.popup, null);
});
