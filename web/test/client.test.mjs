// Unit tests of the client: signing against vectors made by the service's own
// HMAC (OpenSSL's, over the same message), the request URLs it builds, port
// discovery and the shape of queryLocalFonts(). No network: fetch is faked.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { webcrypto } from 'node:crypto';
import { readFileSync } from 'node:fs';

import {
  FontloopClient, FontloopError, PORTS, fullNameOf, parseKey, signMessage, signedMessage, styleName,
} from '../fontloop.js';
import { fakeFetch, json, refused, serviceError } from './fake-fetch.mjs';

const crypto = globalThis.crypto ?? webcrypto;
const KEY = '000102030405060708090a0b0c0d0e0f';

// Each row: key, path, t, r, and the signature the service computes, i.e.
// printf '%s' "$path$t$r" | openssl dgst -sha256 -mac HMAC -macopt hexkey:$key
const VECTORS = [
  [KEY, '/font/version', 1652400000, 'k7Qz', '7324c5e93453d5e54cb876f68aa61b57286b7023c2482e883604aa65f2c943fc'],
  [KEY, '/font/list', 1700000000, 'abc', 'bc3d603f1addfd2375c1084e1bb96f43e8de85f90d4cd9f45810144f0c617fb7'],
  [KEY, '/font/file', -5, 'r', '1059785bca28dc60c7bbfea150dfc8e62058d66fac1c6a7279ad459be9a797eb'],
  [KEY, '/font/file', 1652400000, 'ünï código', 'd844387e034a8c780b921f41b87ce664c2b6cd0e43b12089dbd5fdd7fe1332af'],
  ['ffeeddccbbaa99887766554433221100', '/font/list', 1652400000, 'k7Qz',
    '574b7006d16c15acb786ac5f8a86d7b3c4afd85034da69b4ab6f45b1d97304e8'],
];

test('signatures match the service for known messages', async () => {
  for (const [key, path, t, r, want] of VECTORS) {
    const got = await signMessage(crypto.subtle, parseKey(key), signedMessage(path, t, r));
    assert.equal(got, want, `${path} ${t} ${r}`);
  }
});

test('the message is path, t in plain decimal, then r', () => {
  assert.equal(signedMessage('/font/version', 1652400000, 'k7Qz'), '/font/version1652400000k7Qz');
  assert.equal(signedMessage('/font/list', -7, 'x'), '/font/list-7x');
  assert.throws(() => signedMessage('/font/list', 1.5, 'x'), TypeError);
  assert.throws(() => signedMessage('/font/list', 1e300, 'x'), TypeError);
});

test('a key must be exactly 32 hex digits', () => {
  assert.deepEqual([...parseKey('00FF' + '0'.repeat(28)).slice(0, 2)], [0, 255]);
  // As a key file holds it, or as pasted: white space around it is no part of it.
  for (const spaced of [`${KEY}\n`, `${KEY}\r\n`, ` \t${KEY} `]) assert.deepEqual(parseKey(spaced), parseKey(KEY));
  for (const bad of ['', '0'.repeat(31), '0'.repeat(33), 'g'.repeat(32), `${KEY.slice(0, 16)} ${KEY.slice(16)}`, null, 42]) {
    assert.throws(() => new FontloopClient({ key: bad, crypto }), TypeError, String(bad));
  }
});

function client(fetch, extra = {}) {
  return new FontloopClient({ key: KEY, crypto, fetch, now: () => 1652400000123, ...extra });
}

test('each request carries t, a fresh r and the signature of its decoded path', async () => {
  const { fetch, calls } = fakeFetch(() => json('v1.0.2'));
  const c = client(fetch);
  await c.version();
  await c.version();
  const urls = calls.map((call) => call.url);
  const rs = new Set();
  for (const url of urls) {
    assert.equal(url.searchParams.get('t'), '1652400000');
    const r = url.searchParams.get('r');
    assert.match(r, /^[0-9a-f]{32}$/);
    rs.add(r);
    const want = await signMessage(crypto.subtle, parseKey(KEY), `/font/version1652400000${r}`);
    assert.equal(url.searchParams.get('s'), want);
  }
  assert.equal(rs.size, urls.length, 'r is fresh on every request');
});

test('a file name with reserved characters survives the query and is not signed', async () => {
  const names = ['C:\\Windows\\Fonts\\a b+c;d&e=f%20.ttf', '字体.otf'];
  const { fetch, calls } = fakeFetch((url) =>
    url.pathname === '/font/file'
      ? new Response(new Uint8Array([0, 1, 0, 0]), { headers: { 'Content-Type': 'font/ttf' } })
      : json('v1.0.2'));
  const c = client(fetch);
  for (const name of names) {
    const blob = await c.fontFile(name);
    assert.equal(blob.type, 'font/ttf');
    assert.deepEqual([...new Uint8Array(await blob.arrayBuffer())], [0, 1, 0, 0]);
    const url = calls.at(-1).url;
    // Split the raw query the way the service does: at "&" and ";".
    const pairs = url.search.slice(1).split(/[&;]/);
    assert.equal(pairs.length, 4);
    assert.equal(new URLSearchParams(pairs[0]).get('fn'), name);
    const r = url.searchParams.get('r');
    const want = await signMessage(crypto.subtle, parseKey(KEY), `/font/file1652400000${r}`);
    assert.equal(url.searchParams.get('s'), want);
  }
});

test('port discovery tries the ports in order and remembers the one that answered', async () => {
  const { fetch, calls } = fakeFetch((url) => (url.port === String(PORTS[2]) ? json(url.pathname === '/font/list' ? [] : 'v1.0.2') : refused()));
  const c = client(fetch);
  assert.equal(await c.version(), 'v1.0.2');
  assert.equal(c.port, PORTS[2]);
  const probed = calls.filter((call) => call.init.mode !== 'no-cors').map((call) => Number(call.url.port));
  assert.deepEqual(probed, [PORTS[0], PORTS[1], PORTS[2], PORTS[2]]);
  calls.length = 0;
  await c.listFonts();
  // An older service: the list of faces and instances is not there, the faces alone are.
  assert.deepEqual(calls.map((call) => `${call.url.port}${call.url.pathname}`), [`${PORTS[2]}/font/faces`, `${PORTS[2]}/font/list`]);
  calls.length = 0;
  await c.listFonts({ fresh: true });
  assert.deepEqual(calls.map((call) => `${call.url.port}${call.url.pathname}`), [`${PORTS[2]}/font/list`], 'not asked again');
});

test('concurrent first requests share one discovery', async () => {
  const { fetch, calls } = fakeFetch((url) => (url.port === String(PORTS[1]) ? json(url.pathname === '/font/list' ? [] : 'v1.0.2') : refused()));
  const c = client(fetch);
  await Promise.all([c.listFonts(), c.listFonts(), c.version()]);
  const firstPortProbes = calls.filter((call) => call.url.port === String(PORTS[0]) && call.init.mode !== 'no-cors');
  assert.equal(firstPortProbes.length, 1);
});

test('no port answering is "service not running", never an empty list', async () => {
  const { fetch, calls } = fakeFetch(refused);
  const c = client(fetch);
  await assert.rejects(c.queryLocalFonts(), (error) =>
    error instanceof FontloopError && error.code === 'not-running' && /service not running/.test(error.message));
  const probed = new Set(calls.map((call) => Number(call.url.port)));
  assert.deepEqual([...probed], [...PORTS]);
});

test('the service\'s own refusal reaches the caller', async () => {
  for (const text of ['time wrong', 'sign wrong', 'rand wrong']) {
    const { fetch } = fakeFetch(() => serviceError(text));
    await assert.rejects(client(fetch).listFonts(), (error) =>
      error.code === 'refused' && error.serviceMessage === text && error.message.endsWith(`: ${text}`));
  }
  const notFound = "cannot find font 'zzz.ttf' in user or system directories";
  const { fetch } = fakeFetch((url) => (url.pathname === '/font/file' ? serviceError(notFound) : json('v1.0.2')));
  await assert.rejects(client(fetch).fontFile('zzz.ttf'), (error) => error.serviceMessage === notFound);
});

test('a refusal on an earlier port does not hide the service on a later one', async () => {
  const { fetch } = fakeFetch((url) => (url.port === String(PORTS[0]) ? serviceError('sign wrong') : json('v1.0.2')));
  const c = client(fetch);
  assert.equal(await c.version(), 'v1.0.2');
  assert.equal(c.port, PORTS[1]);
});

test('a refusal the browser hides is still reported as a refusal', async () => {
  // A cross-origin 500 without CORS headers: the cors fetch rejects, the
  // opaque no-cors probe of the same port resolves.
  const { fetch } = fakeFetch((url, init) => {
    if (url.port !== String(PORTS[3])) return refused();
    if (init.mode === 'no-cors') return new Response(null, { status: 200 });
    return refused();
  });
  await assert.rejects(client(fetch).listFonts(), (error) =>
    error.code === 'refused' && error.port === PORTS[3] && /refused by the fontloop service \(wrong key/.test(error.message));
});

test('answers that are not what the endpoint promises are errors', async () => {
  const cases = [
    ['/font/list', () => json({ not: 'an array' }), (c) => c.listFonts()],
    ['/font/list', () => new Response('[{', { status: 200 }), (c) => c.listFonts()],
    ['/font/version', () => json(12), (c) => c.version()],
  ];
  for (const [path, answer, call] of cases) {
    const { fetch } = fakeFetch((url) => (url.pathname === path ? answer() : json('v1.0.2')));
    const c = client(fetch);
    if (path !== '/font/version') await c.version();
    await assert.rejects(call(c), (error) => error.code === 'bad-response', path);
  }
});

const RECORDS = [
  { PostScript: 'DejaVuSans-Bold', FileName: 'DejaVuSans-Bold.ttf', FontName: 'DejaVuSans-Bold', FamilyName: 'DejaVu Sans',
    Stretch: 5, Weight: 700, Slant: 0, Style: 'Bold', Path: 'C:\\Windows\\Fonts\\DejaVuSans-Bold.ttf' },
  { PostScript: 'DejaVuSans', FileName: 'DejaVuSans.ttf', FontName: 'DejaVuSans', FamilyName: 'DejaVu Sans',
    Stretch: 5, Weight: 400, Slant: 0, Style: 'Regular', Path: 'C:\\Windows\\Fonts\\DejaVuSans.ttf' },
  { PostScript: 'Odd-Face', FileName: 'odd.otf', FontName: 'odd', FamilyName: 'Odd',
    Stretch: 0, Weight: 700, Slant: 1, Style: '  Bold Italic', Path: 'C:\\Users\\u\\AppData\\Local\\Microsoft\\Windows\\Fonts\\sub\\odd.otf' },
  { PostScript: 'Aa-Regular', FileName: 'aa.ttc', FontName: 'aa', FamilyName: 'Aa',
    Stretch: 5, Weight: 400, Slant: 0, Style: 'Regul', Path: 'C:\\Windows\\Fonts\\aa.ttc' },
];

test('queryLocalFonts has the Local Font Access shape, sorted and filtered', async () => {
  const { fetch, calls } = fakeFetch((url) => {
    if (url.pathname === '/font/list') return json(RECORDS);
    if (url.pathname === '/font/file') return new Response(new Uint8Array([0x4f, 0x54, 0x54, 0x4f]), { headers: { 'Content-Type': 'font/otf' } });
    return json('v1.0.2');
  });
  const c = client(fetch);
  const all = await c.queryLocalFonts();
  assert.deepEqual(all.map((f) => [f.postscriptName, f.fullName, f.family, f.style, f.record.Style]), [
    ['Aa-Regular', 'Aa', 'Aa', 'Regular', 'Regul'],
    ['DejaVuSans', 'DejaVu Sans', 'DejaVu Sans', 'Regular', 'Regular'],
    ['DejaVuSans-Bold', 'DejaVu Sans Bold', 'DejaVu Sans', 'Bold', 'Bold'],
    ['Odd-Face', 'Odd Bold Italic', 'Odd', 'Bold Italic', '  Bold Italic'],
  ]);
  const picked = await c.queryLocalFonts({ postscriptNames: ['Odd-Face', 'Missing-Face', 'DejaVuSans'] });
  assert.deepEqual(picked.map((f) => f.postscriptName), ['DejaVuSans', 'Odd-Face']);
  assert.deepEqual(await c.queryLocalFonts({ postscriptNames: [] }), []);

  const blob = await picked[1].blob();
  assert.equal(blob.type, 'font/otf');
  assert.equal(blob.size, 4);
  // The file is asked for by its full path, not by its bare name.
  assert.equal(calls.at(-1).url.searchParams.get('fn'), RECORDS[2].Path);
});

test('the style comes from width, weight and slant by the service\'s rule, never from the record\'s Style', () => {
  const cases = [
    // [stretch, weight, slant, style]
    [5, 400, 0, 'Regular'],
    [5, 700, 1, 'Bold Italic'],
    [3, 700, 2, 'Condensed Bold Oblique'],
    [7, 1000, 1, 'Expanded ExtraBlack Italic'],
    [1, 900, 1, 'UltraCondensed Black Italic'],
    [5, 350, 0, 'Light'],
    [5, 450, 0, 'Normal'],
    [5, 1099, 0, 'ExtraBlack'],
    [4, 600, 0, 'SemiCondensed SemiBold'],
    // The tables' blank entries give no word where the service writes a space.
    [5, 0, 0, 'Regular'],
    [5, -50, 1, 'Italic'],
    [0, 700, 0, 'Bold'],
    [0, 0, 2, 'Oblique'],
    // Beyond the tables: the nearest entry, as the service counts it.
    [10, 1200, 3, 'UltraExpanded ExtraBlack Oblique'],
    [-3, 400, -1, 'Regular'],
    // What is no number at all counts as normal.
    [undefined, '700', null, 'Regular'],
    [Number.NaN, 700, Infinity, 'Bold'],
  ];
  for (const [stretch, weight, slant, style] of cases) {
    assert.equal(styleName(stretch, weight, slant), style, `${stretch} ${weight} ${slant}`);
  }
});

// The styles the service itself names over values in and around the rule's
// ranges (written by the service's build, tools/client_facts.cpp): the
// client's is the same style, its blank words (one space each) dropped.
test('the style is the one the service names, without its blank words', () => {
  const styles = JSON.parse(readFileSync(new URL('./record-styles.json', import.meta.url), 'utf8'));
  assert.ok(styles.length > 100);
  for (const [stretch, weight, slant, style] of styles) {
    const readable = style.trim().split(/ +/).join(' ') || 'Regular';
    assert.equal(styleName(stretch, weight, slant), readable, `${stretch} ${weight} ${slant} "${style}"`);
  }
});

test('fullName is the family and the style, or the family alone when Regular', () => {
  assert.equal(fullNameOf('Liberation Serif', 'Italic'), 'Liberation Serif Italic');
  assert.equal(fullNameOf('Liberation Serif', 'Regular'), 'Liberation Serif');
  assert.equal(fullNameOf('X', ' '), 'X');
  assert.equal(fullNameOf('', 'Bold'), 'Bold');
});

test('the faces of one file share one download and one Blob; a failed download is tried again', async () => {
  const face = (PostScript, Path) => ({ PostScript, FileName: 'cjk.ttc', FontName: 'cjk', FamilyName: 'CJK',
    Stretch: 5, Weight: 400, Slant: 0, Style: 'Regular', Path });
  const collection = 'C:\\Windows\\Fonts\\cjk.ttc';
  const other = 'C:\\Windows\\Fonts\\other.ttc';
  const records = [face('CJK-JP', collection), face('CJK-KR', collection), face('CJK-SC', collection), face('Other', other)];
  let failNext = true;
  const { fetch, calls } = fakeFetch((url) => {
    if (url.pathname === '/font/list') return json(records);
    if (url.pathname !== '/font/file') return json('v1.0.2');
    if (url.searchParams.get('fn') === other && failNext) {
      failNext = false;
      return serviceError('open failed');
    }
    return new Response(new Uint8Array([0x74, 0x74, 0x63, 0x66]), { headers: { 'Content-Type': 'font/collection' } });
  });
  const c = client(fetch);
  const faces = await c.queryLocalFonts();
  const fileRequests = () => calls.filter((call) => call.url.pathname === '/font/file').map((call) => call.url.searchParams.get('fn'));

  // Asked for at once, and again later: one request for the collection.
  const blobs = await Promise.all(faces.slice(0, 3).map((f) => f.blob()));
  const again = await faces[1].blob();
  assert.ok(blobs.every((blob) => blob === again), 'one Blob for every face of the file');
  assert.deepEqual(fileRequests(), [collection]);
  // The same file reached through a later list's faces is not fetched again.
  const [later] = await c.queryLocalFonts({ postscriptNames: ['CJK-SC'] });
  assert.equal(await later.blob(), again);
  assert.deepEqual(fileRequests(), [collection]);

  await assert.rejects(faces[3].blob(), (error) => error.serviceMessage === 'open failed');
  assert.equal((await faces[3].blob()).size, 4);
  assert.deepEqual(fileRequests(), [collection, other, other]);
});
