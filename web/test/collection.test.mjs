// Unit tests of collectionFace(): one face of a ".ttc" as a font of its own,
// and the client's faceData() that gives it for a face of the list.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { webcrypto } from 'node:crypto';

import { FontloopClient, collectionFace } from '../fontloop.js';
import { makeCollection } from './collection.mjs';
import { fakeFetch, json } from './fake-fetch.mjs';

const crypto = globalThis.crypto ?? webcrypto;
const dejavu = '/usr/share/fonts/truetype/dejavu';
const FONTS = [['DejaVuSans', 'DejaVuSans.ttf'], ['DejaVuSans-Bold', 'DejaVuSans-Bold.ttf'], ['DejaVuSerif', 'DejaVuSerif.ttf']];

// Every table of an sfnt by tag: its bytes.
function tablesOf(bytes) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const tables = {};
  for (let n = 0; n < view.getUint16(4); n++) {
    const at = 12 + 16 * n;
    const tag = String.fromCharCode(...bytes.subarray(at, at + 4));
    const offset = view.getUint32(at + 8);
    tables[tag] = bytes.subarray(offset, offset + view.getUint32(at + 12));
  }
  return tables;
}

function wordSum(bytes) {
  let sum = 0;
  for (let i = 0; i < bytes.length; i += 4) sum = (sum + new DataView(bytes.buffer, bytes.byteOffset).getUint32(i)) >>> 0;
  return sum;
}

const sources = await Promise.all(FONTS.map(async ([, file]) => new Uint8Array(await readFile(`${dejavu}/${file}`))));
const collection = makeCollection(sources);

test('each face of a collection comes out as a font of its own, with its own tables alone', () => {
  FONTS.forEach(([postscript], i) => {
    const face = new Uint8Array(collectionFace(collection.buffer, postscript));
    const got = tablesOf(face);
    const want = tablesOf(sources[i]);
    assert.deepEqual(Object.keys(got), Object.keys(want), postscript);
    for (const tag of Object.keys(want)) {
      if (tag === 'head') continue; // its whole-font checksum is the new font's
      assert.deepEqual(got[tag], want[tag], `${postscript} ${tag}`);
    }
    assert.equal(face.length % 4, 0);
    assert.equal(wordSum(face), 0xb1b0afba, 'the whole font sums as the head table says');
  });
});

test('a file that is no collection is the face as it is; no such face, or tables beyond the file, give null', () => {
  assert.deepEqual(new Uint8Array(collectionFace(sources[0], 'anything')), sources[0]);
  assert.equal(collectionFace(collection, 'NoSuch-Face'), null);

  const claimsMore = collection.slice();
  new DataView(claimsMore.buffer).setUint32(8, 0x10000000); // faces whose offsets lie beyond the file
  assert.equal(collectionFace(claimsMore, 'DejaVuSans'), null);

  // The last face's tables cut off: the earlier faces still come out.
  const cut = collection.slice(0, collection.length - 1000);
  assert.equal(collectionFace(cut, 'DejaVuSerif'), null);
  assert.notEqual(collectionFace(cut, 'DejaVuSans'), null);
});

test('faceData() of a face of the list is that face alone; blob() stays the whole file', async () => {
  const record = (PostScript) => ({ PostScript, FileName: 'dejavu.ttc', FontName: PostScript, FamilyName: 'DejaVu',
    Stretch: 5, Weight: 400, Slant: 0, Style: 'Regular', Path: '/fonts/dejavu.ttc' });
  const { fetch, calls } = fakeFetch((url) => {
    if (url.pathname === '/font/list') return json(FONTS.map(([name]) => record(name)));
    if (url.pathname === '/font/file') return new Response(collection, { headers: { 'Content-Type': 'font/collection' } });
    return json('v1.0.2');
  });
  const client = new FontloopClient({ key: '000102030405060708090a0b0c0d0e0f', crypto, fetch, cache: false });
  const faces = await client.queryLocalFonts();
  const bold = faces.find((face) => face.postscriptName === 'DejaVuSans-Bold');
  assert.equal((await bold.blob()).size, collection.length);
  assert.deepEqual(tablesOf(new Uint8Array(await bold.faceData())).glyf, tablesOf(sources[1]).glyf);
  assert.equal(calls.filter((call) => call.url.pathname === '/font/file').length, 1, 'one download for both');
});
