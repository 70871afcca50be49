// Unit tests of variable fonts in the client: the list of faces and named
// instances ("/font/faces") where the service has it, the faces alone from an
// older service, what a face says of its axes, and the descriptors and
// variation settings that make a FontFace draw an instance.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { webcrypto } from 'node:crypto';
import { once } from 'node:events';
import { readFile } from 'node:fs/promises';

import { IDBFactory } from 'fake-indexeddb';

import { FontloopClient, variationDescriptors, variationSettings } from '../fontloop.js';
import { makeCollection } from './collection.mjs';
import { fakeFetch, json, notFound, refused, serviceError } from './fake-fetch.mjs';

const crypto = globalThis.crypto ?? webcrypto;
const KEY = '000102030405060708090a0b0c0d0e0f';
const PATH = '/usr/share/fonts/truetype/inter-vf/Inter.var.ttf';

// Inter's variable face as "/font/list" lists it, and as "/font/faces" does:
// the face, then its named instances.
const LISTED = {
  PostScript: 'Inter', FileName: 'Inter.var.ttf', FontName: 'Inter', FamilyName: 'Inter',
  Stretch: 5, Weight: 400, Slant: 0, Style: 'Regular', Path: PATH,
};
const AXES = [
  { Tag: 'wght', Min: 100, Default: 400, Max: 900, Name: 'Weight' },
  { Tag: 'slnt', Min: -10, Default: 0, Max: 0, Name: 'Slant' },
];
const face = {
  ...LISTED, Index: 0, Instance: null, Subfamily: 'Regular', Axes: AXES, Coordinates: { wght: 400, slnt: 0 },
  FamilyNames: { en: 'Inter' },
};
const instance = (n, PostScript, Weight, slnt, Subfamily) => ({
  ...face, PostScript, Weight, Slant: slnt ? 2 : 0, Style: Subfamily, Instance: n, Subfamily,
  Coordinates: { wght: Weight, slnt },
});
const FACES = [
  face,
  instance(0, 'Inter', 400, 0, 'Regular'), // the default instance, named as the face is
  instance(1, 'Inter_700wght', 700, 0, 'Bold'),
  instance(2, 'Inter_700wght_-10slnt', 700, -10, 'Bold Italic'),
  instance(3, 'Inter-Thin', 100, 0, 'Thin'), // named by its postScriptNameID
];

function client(fetch, extra = {}) {
  return new FontloopClient({ key: KEY, crypto, fetch, cache: false, ...extra });
}

const paths = (calls) => calls.map((call) => call.url.pathname);

test('a service with the list of instances: each named instance is a face of its own, with its axes', async () => {
  const { fetch, calls } = fakeFetch((url) => (url.pathname === '/font/faces' ? json(FACES) : json('v1.0.2')),
    { faces: true });
  const c = client(fetch);
  const faces = await c.queryLocalFonts();
  assert.deepEqual(paths(calls), ['/font/version', '/font/faces']);
  // Sorted by PostScript name, as the browser sorts; the default instance
  // adds nothing to the face itself and is left out, as the browser keeps
  // one face per name.
  assert.deepEqual(faces.map((f) => [f.postscriptName, f.fullName, f.style, f.record.Instance]), [
    ['Inter', 'Inter', 'Regular', null],
    ['Inter-Thin', 'Inter Thin', 'Thin', 3],
    ['Inter_700wght', 'Inter Bold', 'Bold', 1],
    ['Inter_700wght_-10slnt', 'Inter Bold Oblique', 'Bold Oblique', 2],
  ]);
  const bold = faces[2];
  assert.equal(bold.family, 'Inter');
  assert.deepEqual(bold.axes, [
    { tag: 'wght', min: 100, default: 400, max: 900, name: 'Weight', hidden: false },
    { tag: 'slnt', min: -10, default: 0, max: 0, name: 'Slant', hidden: false },
  ]);
  assert.deepEqual(bold.coordinates, { wght: 700, slnt: 0 });
  assert.equal(bold.variationSettings, '"wght" 700, "slnt" 0');
  assert.deepEqual(bold.record, FACES[2], 'the record as served');

  // The filter sees instances by their own names; the faces' list stays the faces alone.
  assert.deepEqual((await c.queryLocalFonts({ postscriptNames: ['Inter_700wght', 'Nope'] })).map((f) => f.fullName),
    ['Inter Bold']);
  assert.deepEqual(await c.listFonts(), [face]);
});

test('an older service: the faces of "/font/list", as before, whether its 404 is readable or hidden', async () => {
  // A page of another origin may not read the service's 404 (it carries no
  // cross-origin headers): the browser rejects the fetch.
  for (const [what, answerFaces] of [['readable', notFound], ['hidden by the browser', refused]]) {
    const { fetch, calls } = fakeFetch((url) => {
      if (url.pathname === '/font/faces') return answerFaces();
      return json(url.pathname === '/font/list' ? [LISTED] : 'v1.0.2');
    }, { faces: true });
    const c = client(fetch);
    const [only, ...rest] = await c.queryLocalFonts();
    assert.deepEqual(rest, [], what);
    assert.deepEqual([only.postscriptName, only.fullName, only.style, only.record], ['Inter', 'Inter', 'Regular', LISTED], what);
    assert.deepEqual([only.axes, only.coordinates, only.variationSettings], [[], {}, 'normal'], what);
    assert.deepEqual(await c.listFonts({ fresh: true }), [LISTED], what);
    assert.equal(paths(calls).filter((path) => path === '/font/list').length, 2, what);
    assert.equal(paths(calls).filter((path) => path === '/font/faces').length, what === 'readable' ? 1 : 2,
      `${what}: asked once (the hidden answer twice, to tell a moved service from a refusal)`);
  }
});

test('a refusal of the list of instances is not taken for an older service', async () => {
  // The service says why: that is the answer. Hidden, and "/font/list" is
  // refused as well: that refusal is.
  const readable = fakeFetch((url) => (url.pathname === '/font/faces' ? serviceError('time wrong') : json('v1.0.2')),
    { faces: true });
  await assert.rejects(client(readable.fetch).queryLocalFonts(), { code: 'refused', serviceMessage: 'time wrong' });
  assert.ok(!paths(readable.calls).includes('/font/list'));

  const hidden = fakeFetch((url) => (url.pathname === '/font/version' ? json('v1.0.2') : refused()), { faces: true });
  await assert.rejects(client(hidden.fetch).listFonts(), { code: 'refused' });

  const notArray = fakeFetch((url) => (url.pathname === '/font/faces' ? json({}) : json('v1.0.2')), { faces: true });
  await assert.rejects(client(notArray.fetch).queryLocalFonts(), { code: 'bad-response' });
});

test('a service found again on another port is asked for the list of instances again', async () => {
  let serving = 31248;
  let upgraded = false;
  const { fetch } = fakeFetch((url) => {
    if (url.port !== String(serving)) return refused();
    if (url.pathname === '/font/faces') return upgraded ? json(FACES) : notFound();
    return json(url.pathname === '/font/list' ? [LISTED] : 'v1.0.2');
  }, { faces: true });
  const c = client(fetch);
  assert.equal((await c.queryLocalFonts()).length, 1);
  serving = 32496;
  upgraded = true;
  assert.equal((await c.queryLocalFonts()).length, 4);
});

test('the kept list and its change events hold instances as faces of their own', async () => {
  const indexedDB = new IDBFactory();
  let list = FACES.slice(0, 3);
  const { fetch } = fakeFetch((url) => (url.pathname === '/font/faces' ? json(list) : json('v1.0.2')), { faces: true });
  await client(fetch, { cache: true, indexedDB }).queryLocalFonts();

  list = [...FACES.slice(0, 2), FACES[3]];
  const c = client(fetch, { cache: true, indexedDB });
  const change = once(c, 'fontschange');
  assert.deepEqual((await c.queryLocalFonts()).map((f) => f.postscriptName), ['Inter', 'Inter_700wght'], 'the kept list');
  const [{ added, removed }] = await change;
  assert.deepEqual(added.map((f) => [f.fullName, f.coordinates]), [['Inter Bold Oblique', { wght: 700, slnt: -10 }]]);
  assert.deepEqual(removed.map((f) => f.fullName), ['Inter Bold']);
});

test('descriptors: an instance pins its coordinates, the face itself spans its axes', () => {
  const opsz = { tag: 'opsz', min: 14, default: 14, max: 32 };
  const wdth = { tag: 'wdth', min: 75, default: 100, max: 100 };
  const ital = { tag: 'ital', min: 0, default: 0, max: 1 };
  const wght = { tag: 'wght', min: 100, default: 400, max: 900 };
  const slnt = { tag: 'slnt', min: -10, default: 0, max: 0 };
  const cases = [
    ['face itself', [wght, slnt], {}, null, { weight: '100 900' }],
    ['face itself, width too', [wght, wdth, opsz], {}, null, { weight: '100 900', stretch: '75% 100%' }],
    ['bold', [wght, slnt], { wght: 700, slnt: 0 }, 1, { weight: '700', style: 'normal' }],
    ['bold slanted', [wght, slnt], { wght: 700, slnt: -10 }, 2, { weight: '700', style: 'oblique 10deg' }],
    ['italic, condensed, display size', [wght, wdth, ital, opsz], { wght: 350.5, wdth: 87.5, ital: 1, opsz: 32 }, 0,
      { weight: '350.5', stretch: '87.5%', style: 'italic', variationSettings: '"ital" 1, "opsz" 32' }],
    ['no axes', [], {}, null, {}],
    ['coordinates without such an axis', [], { wght: 700 }, 0, {}],
  ];
  for (const [what, axes, coordinates, n, want] of cases) {
    assert.deepEqual(variationDescriptors({ axes, coordinates, instance: n }), want, what);
  }
  assert.equal(variationSettings({ wght: 700, 'a"\\b': 1, toolong: 3, opsz: Number.NaN }), '"wght" 700, "a\\"\\\\b" 1');
});

test('fontFace() of an instance gives the browser its coordinates; given descriptors win', async () => {
  const made = [];
  globalThis.FontFace = class {
    constructor(family, bytes, descriptors) {
      made.push({ family, descriptors });
    }
  };
  try {
    const font = new Uint8Array([0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0]);
    const { fetch } = fakeFetch((url) => {
      if (url.pathname === '/font/faces') return json(FACES);
      if (url.pathname === '/font/file') return new Response(font, { headers: { 'Content-Type': 'font/ttf' } });
      return json('v1.0.2');
    }, { faces: true });
    const faces = await client(fetch).queryLocalFonts();
    const byName = (name) => faces.find((f) => f.postscriptName === name);
    await byName('Inter_700wght_-10slnt').fontFace();
    await byName('Inter').fontFace('Inter for the slider');
    await byName('Inter_700wght').fontFace('Picked', { weight: '600', display: 'swap' });
    assert.deepEqual(made, [
      { family: 'Inter Bold Oblique', descriptors: { weight: '700', style: 'oblique 10deg' } },
      { family: 'Inter for the slider', descriptors: { weight: '100 900' } },
      { family: 'Picked', descriptors: { weight: '600', style: 'normal', display: 'swap' } },
    ]);
  } finally {
    delete globalThis.FontFace;
  }
});

test('an instance of a face of a collection comes out by the face\'s index', async () => {
  const dejavu = '/usr/share/fonts/truetype/dejavu';
  const sources = await Promise.all(['DejaVuSans.ttf', 'DejaVuSerif.ttf'].map(async (file) =>
    new Uint8Array(await readFile(`${dejavu}/${file}`))));
  const collection = makeCollection(sources);
  // The second face, made variable by its record: no name table holds the instance's name.
  const inCollection = { ...instance(1, 'Serif_700wght', 700, 0, 'Bold'), Path: '/fonts/two.ttc', Index: 1 };
  const { fetch } = fakeFetch((url) => {
    if (url.pathname === '/font/faces') return json([{ ...face, Path: '/fonts/two.ttc', Index: 1 }, inCollection]);
    if (url.pathname === '/font/file') return new Response(collection, { headers: { 'Content-Type': 'font/collection' } });
    return json('v1.0.2');
  }, { faces: true });
  const faces = await client(fetch).queryLocalFonts();
  for (const f of faces) {
    const data = new Uint8Array(await f.faceData());
    assert.equal(data.length < collection.length, true, f.postscriptName);
    assert.equal(new DataView(data.buffer).getUint16(4), new DataView(sources[1].buffer).getUint16(4),
      `${f.postscriptName}: the second face's tables`);
  }
});
