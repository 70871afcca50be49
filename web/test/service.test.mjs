// The client against the real service, from node (no browser, so no
// cross-origin rules): its signatures are accepted, refusals carry the
// service's own text, and blob() gives the exact bytes of the listed file.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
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

test('a variable font\'s named instances are faces of their own, named as fontconfig names them', async () => {
  // What Chromium's own queryLocalFonts() lists on Linux: fontconfig's faces
  // of the file, one per PostScript name.
  const inter = '/usr/share/fonts/truetype/inter-vf/Inter.var.ttf';
  const fontconfig = new Set(execFileSync('fc-query', ['-f', '%{postscriptname}\n', inter], { encoding: 'utf8' })
    .split('\n').filter(Boolean));
  const variable = await startService({ fixture: { system: [{ from: inter, to: 'Inter.var.ttf' }], user: [] } });
  try {
    const faces = await new FontloopClient({ key: variable.key, crypto, ports: [variable.port] }).queryLocalFonts();
    assert.deepEqual(faces.map((face) => face.postscriptName), [...fontconfig].sort());
    const named = (name) => faces.find((face) => face.postscriptName === name);
    assert.deepEqual([named('Inter').fullName, named('Inter').record.Instance, named('Inter').coordinates],
      ['Inter', null, { wght: 400, slnt: 0 }]);
    assert.deepEqual([named('Inter_700wght').fullName, named('Inter_700wght').coordinates],
      ['Inter Bold', { wght: 700, slnt: 0 }]);
    assert.deepEqual([named('Inter_700wght_-10slnt').fullName, named('Inter_700wght_-10slnt').coordinates],
      ['Inter Bold Oblique', { wght: 700, slnt: -10 }]);
    assert.deepEqual(named('Inter').axes.map((axis) => [axis.tag, axis.min, axis.default, axis.max]),
      [['wght', 100, 400, 900], ['slnt', -10, 0, 0]]);
    // The faces' own list is as it was: the face alone.
    assert.deepEqual((await new FontloopClient({ key: variable.key, crypto, ports: [variable.port] }).listFonts())
      .map((record) => record.PostScript), ['Inter']);
  } finally {
    await variable.stop();
  }
});
