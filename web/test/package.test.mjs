// The client as web developers install it: what the package holds, that its
// name resolves to the client, and that its declarations name every export.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { readFile } from 'node:fs/promises';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';

import * as client from '../fontloop.js';

const webDir = resolve(dirname(fileURLToPath(import.meta.url)), '..');

test('the package holds the client, its declarations, its README and license, and nothing else', async () => {
  const { stdout } = await promisify(execFile)('npm', ['pack', '--dry-run', '--json', '--loglevel=error'], { cwd: webDir });
  const [pack] = JSON.parse(stdout);
  assert.deepEqual(pack.files.map((f) => f.path).sort(), ['LICENSE', 'README.md', 'fontloop.d.ts', 'fontloop.js', 'package.json']);
});

test('the package names its license and repository, and carries the repository\'s license', async () => {
  const manifest = JSON.parse(await readFile(join(webDir, 'package.json'), 'utf8'));
  assert.equal(manifest.license, 'MIT');
  assert.equal(manifest.repository.directory, 'web');
  assert.equal(await readFile(join(webDir, 'LICENSE'), 'utf8'), await readFile(join(webDir, '..', 'LICENSE'), 'utf8'));
});

test('the package name resolves to the client module', async () => {
  const byName = await import('fontloop-client');
  assert.equal(byName.FontloopClient, client.FontloopClient);
});

test('the declarations declare exactly what the module exports', async () => {
  const declarations = await readFile(join(webDir, 'fontloop.d.ts'), 'utf8');
  const declared = [...declarations.matchAll(/^export declare (?:const|class|function) (\w+)/gm)].map((m) => m[1]);
  assert.deepEqual(declared.sort(), Object.keys(client).sort());
});
