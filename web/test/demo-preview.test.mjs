// What the demo page previews in each face, and the order of a family's faces.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';

import { compareFaces, fontCharacters, previewText, scriptSample } from '../demo-preview.js';

test('a family name that tells the script gives a sample in that script', () => {
  const cases = [
    ['Noto Nastaliq Urdu', /^اردو/],
    ['Noto Naskh Arabic', /^أبجد/],
    ['Noto Sans CJK JP', /いろは/],
    ['Noto Serif CJK KR', /한국어/],
    ['Noto Sans Mono CJK SC', /简体/],
    ['Noto Sans CJK TC', /繁體/],
    ['Noto Sans Devanagari', /देवनागरी/],
    ['Noto Serif Myanmar', /မြန်မာ/],
    ['Noto Sans Thai Looped', /ไทย/],
    ['DejaVu Sans', null],
    ['Laon', null], // a word that only starts like a script's name
  ];
  for (const [family, sample] of cases) {
    if (sample === null) assert.equal(scriptSample(family), null, family);
    else assert.match(scriptSample(family), sample, family);
  }
});

// A font file that holds only a cmap: one Unicode subtable of format 4
// (ranges below U+FFFF) or 12, the table directory, and for a collection the
// TTC header in front.
function fontWith(ranges, { format = 4, collection = false } = {}) {
  let subtable;
  if (format === 4) {
    const segments = [...ranges, [0xffff, 0xffff]];
    subtable = new DataView(new ArrayBuffer(16 + 8 * segments.length));
    subtable.setUint16(0, 4);
    subtable.setUint16(2, subtable.byteLength);
    subtable.setUint16(6, 2 * segments.length);
    segments.forEach(([start, end], i) => {
      subtable.setUint16(14 + 2 * i, end);
      subtable.setUint16(16 + 2 * segments.length + 2 * i, start);
    });
  } else {
    subtable = new DataView(new ArrayBuffer(16 + 12 * ranges.length));
    subtable.setUint16(0, 12);
    subtable.setUint32(4, subtable.byteLength);
    subtable.setUint32(12, ranges.length);
    ranges.forEach(([start, end], i) => {
      subtable.setUint32(16 + 12 * i, start);
      subtable.setUint32(20 + 12 * i, end);
    });
  }
  const head = collection ? 16 : 0;
  const cmapAt = head + 12 + 16;
  const bytes = new Uint8Array(cmapAt + 12 + subtable.byteLength);
  const view = new DataView(bytes.buffer);
  if (collection) {
    view.setUint32(0, 0x74746366); // 'ttcf'
    view.setUint32(8, 1);
    view.setUint32(12, head);
  }
  view.setUint32(head, 0x00010000);
  view.setUint16(head + 4, 1);
  view.setUint32(head + 12, 0x636d6170); // 'cmap'
  view.setUint32(head + 20, cmapAt);
  view.setUint16(cmapAt + 2, 1);
  view.setUint16(cmapAt + 4, 3);
  view.setUint16(cmapAt + 6, format === 4 ? 1 : 10);
  view.setUint32(cmapAt + 8, 12);
  bytes.set(new Uint8Array(subtable.buffer), cmapAt + 12);
  return bytes.buffer;
}

test('a font without Latin letters previews characters of its own', () => {
  const arabic = fontWith([[0x20, 0x40], [0x0627, 0x062a]]);
  assert.deepEqual(fontCharacters(arabic), { latin: false, sample: 'ابةت' });
  const latin = fontWith([[0x20, 0x7e], [0x0627, 0x0628]], { format: 12, collection: true });
  assert.deepEqual(fontCharacters(latin, 3), { latin: true, sample: 'ABC' });
  // Music signs and digits only: its symbols, never the ASCII ones.
  const symbols = fontWith([[0x23, 0x39], [0x2669, 0x266f]], { format: 12 });
  assert.deepEqual(fontCharacters(symbols), { latin: false, sample: '♩♪♫♬♭♮♯' });
  // Bytes that are no font, or cut short, give nothing rather than a throw.
  assert.equal(fontCharacters(new ArrayBuffer(3)), null);
  assert.equal(fontCharacters(arabic.slice(0, 40)), null);
});

test('a real font: DejaVu Sans has the Latin letters', async () => {
  const file = await readFile('/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf');
  const characters = fontCharacters(file.buffer.slice(file.byteOffset, file.byteOffset + file.length));
  assert.equal(characters.latin, true);
});

test('the preview: the typed text, else the script\'s sample, else the font\'s own characters without Latin', () => {
  const own = { latin: false, sample: '♩♪♫' };
  const cases = [
    [{ family: 'Noto Sans Arabic', typed: false, characters: null }, scriptSample('Noto Sans Arabic')],
    [{ family: 'Noto Sans Arabic', typed: true, characters: null }, 'page text'],
    [{ family: 'Noto Music', typed: false, characters: own }, '♩♪♫'],
    [{ family: 'Noto Music', typed: false, characters: null }, 'page text'],
    [{ family: 'DejaVu Sans', typed: false, characters: { latin: true, sample: 'ABC' } }, 'page text'],
  ];
  for (const [face, text] of cases) assert.equal(previewText({ pageText: 'page text', ...face }), text, JSON.stringify(face));
});

test('a family\'s faces go by width, weight and slant, then PostScript name', () => {
  const face = (postscriptName, Stretch, Weight, Slant) => ({ postscriptName, record: { Stretch, Weight, Slant } });
  const faces = [
    face('F-BoldItalic', 5, 700, 1), face('F-Black', 5, 900, 0), face('F-CondensedBold', 3, 700, 0),
    face('F-Regular', 5, 400, 0), face('F-Italic', 5, 400, 1), face('F-Light', 5, 300, 0), face('F-Bold', 5, 700, 0),
    face('F-Oblique', 5, 400, 2), face('F-Alt', 5, 400, 0),
  ];
  assert.deepEqual(faces.sort(compareFaces).map((f) => f.postscriptName), [
    'F-CondensedBold', 'F-Light', 'F-Alt', 'F-Regular', 'F-Italic', 'F-Oblique', 'F-Bold', 'F-BoldItalic', 'F-Black',
  ]);
});
