// The client against the real service, from node (no browser, so no
// cross-origin rules): its signatures are accepted, refusals carry the
// service's own text, and blob() gives the exact bytes of the listed file.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';

import { FontloopClient } from '../fontloop.js';
import { FIXTURE, crypto, newKey, startService } from './harness.mjs';

let service;
before(async () => {
  service = await startService();
});
after(async () => {
  await service?.stop();
});

const clientWith = (options = {}) => new FontloopClient({ key: service.key, crypto, ...options });

test('the service accepts the client\'s signatures', async () => {
  const client = clientWith();
  assert.equal(await client.version(), 'v1.0.2');
  assert.equal(client.port, service.port);
});

test('queryLocalFonts lists exactly the fixture\'s faces, each with its own file', async () => {
  const faces = await clientWith().queryLocalFonts();
  const want = Object.keys(FIXTURE.faces).sort();
  assert.deepEqual(faces.map((face) => face.postscriptName), want);
  for (const face of faces) {
    const expected = FIXTURE.faces[face.postscriptName];
    assert.equal(face.family, expected.family, face.postscriptName);
    assert.equal(face.style, expected.style, face.postscriptName);
    const blob = await face.blob();
    assert.equal(blob.type, 'font/ttf');
    // LiberationMono sits in a user file named DejaVuSans.ttf: asked for by
    // bare name, the service would send the system DejaVuSans.ttf instead.
    assert.ok(Buffer.from(await blob.arrayBuffer()).equals(await readFile(expected.file)), face.postscriptName);
  }
});

test('refusals carry the service\'s reason', async () => {
  const cases = [
    ['a wrong key', () => new FontloopClient({ key: newKey(), crypto }).listFonts(), 'sign wrong'],
    ['a clock 60 s behind', () => clientWith({ now: () => Date.now() - 60000 }).listFonts(), 'time wrong'],
    ['a file that is not there', () => clientWith().fontFile('zzz.ttf'),
      "cannot find font 'zzz.ttf' in user or system directories"],
  ];
  for (const [what, call, reason] of cases) {
    await assert.rejects(call(), (error) => {
      assert.equal(error.code, 'refused', what);
      assert.equal(error.serviceMessage, reason, what);
      assert.ok(error.message.includes(reason), what);
      return true;
    });
  }
});

test('a clock 10 s off is still inside the window', async () => {
  assert.equal(await clientWith({ now: () => Date.now() + 10000 }).version(), 'v1.0.2');
});
