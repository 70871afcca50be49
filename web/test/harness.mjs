// Test fixtures: a fontloop service on temporary font directories holding real
// fonts, and a static server that serves web/ from a second local origin.
import { spawn } from 'node:child_process';
import { createHash, randomBytes, webcrypto } from 'node:crypto';
import { once } from 'node:events';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { copyFile, mkdir, mkdtemp, readFile, rm } from 'node:fs/promises';
import { execFileSync } from 'node:child_process';
import { createServer } from 'node:http';
import { createServer as createTlsServer } from 'node:https';
import { tmpdir } from 'node:os';
import { dirname, extname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

import { FontloopClient } from '../fontloop.js';

export const webDir = resolve(dirname(fileURLToPath(import.meta.url)), '..');
export const repoDir = resolve(webDir, '..');
export const crypto = globalThis.crypto ?? webcrypto;

const dejavu = '/usr/share/fonts/truetype/dejavu';
const liberation = '/usr/share/fonts/truetype/liberation2';

// The faces the fixture holds. One user font carries the name of a system
// font file but other bytes, so only its full path fetches the right file.
export const FIXTURE = {
  system: [
    { from: `${dejavu}/DejaVuSans.ttf`, to: 'DejaVuSans.ttf' },
    { from: `${dejavu}/DejaVuSans-Bold.ttf`, to: 'DejaVuSans-Bold.ttf' },
    { from: `${liberation}/LiberationSerif-Italic.ttf`, to: 'LiberationSerif-Italic.ttf' },
  ],
  user: [
    { from: `${liberation}/LiberationSerif-Regular.ttf`, to: 'more/LiberationSerif-Regular.ttf' },
    { from: `${liberation}/LiberationMono-Regular.ttf`, to: 'DejaVuSans.ttf' },
  ],
  faces: {
    'DejaVuSans': { family: 'DejaVu Sans', style: 'Regular', file: `${dejavu}/DejaVuSans.ttf` },
    'DejaVuSans-Bold': { family: 'DejaVu Sans', style: 'Bold', file: `${dejavu}/DejaVuSans-Bold.ttf` },
    'LiberationMono': { family: 'Liberation Mono', style: 'Regular', file: `${liberation}/LiberationMono-Regular.ttf` },
    'LiberationSerif': { family: 'Liberation Serif', style: 'Regular', file: `${liberation}/LiberationSerif-Regular.ttf` },
    'LiberationSerif-Italic': { family: 'Liberation Serif', style: 'Italic', file: `${liberation}/LiberationSerif-Italic.ttf` },
  },
};

// A font file the tests add to the service's folder while it runs.
export const ADDED_FONT = { file: `${dejavu}/DejaVuSerif.ttf`, name: 'DejaVuSerif.ttf', postscript: 'DejaVuSerif' };

export function serviceBinary() {
  return process.env.FONTLOOP_BIN ? resolve(process.env.FONTLOOP_BIN) : join(repoDir, 'build', 'fontloop');
}

export function newKey() {
  return randomBytes(16).toString('hex');
}

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

// Services still running when this process ends, however it ends short of
// SIGKILL, are killed with it, and their directories removed.
const liveServices = new Set();
const liveDirs = new Set();
process.on('exit', () => {
  for (const child of liveServices) child.kill('SIGKILL');
  for (const dir of liveDirs) rmSync(dir, { recursive: true, force: true });
});
for (const signal of ['SIGINT', 'SIGTERM', 'SIGHUP']) {
  process.once(signal, () => process.exit(128 + (signal === 'SIGINT' ? 2 : signal === 'SIGTERM' ? 15 : 1)));
}

// Starts the service in a fresh working directory with the fixture's fonts and
// waits until it answers with this key. Gives its port and a stop().
export async function startService({ fixture = FIXTURE, key = newKey(), startTimeoutMs = 15000 } = {}) {
  const dir = await mkdtemp(join(tmpdir(), 'fontloop-web-'));
  liveDirs.add(dir);
  const systemFonts = join(dir, 'win', 'Fonts');
  const userFonts = join(dir, 'local', 'Microsoft', 'Windows', 'Fonts');
  const place = async (base, { from, to }) => {
    await mkdir(dirname(join(base, to)), { recursive: true });
    await copyFile(from, join(base, to));
  };
  for (const entry of fixture.system) await place(systemFonts, entry);
  for (const entry of fixture.user) await place(userFonts, entry);

  const output = [];
  const child = spawn(serviceBinary(), [], {
    cwd: dir,
    env: { ...process.env, FONTLOOP_SIGN_KEY: key, windir: join(dir, 'win'), localappdata: join(dir, 'local') },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  child.stdout.on('data', (chunk) => output.push(String(chunk)));
  child.stderr.on('data', (chunk) => output.push(String(chunk)));
  liveServices.add(child);
  let exited = false;
  const exit = new Promise((done) => {
    child.once('exit', done);
    child.once('error', done); // never started
  }).then(() => {
    exited = true;
    liveServices.delete(child);
  });
  child.on('error', (error) => output.push(`spawn failed: ${error.message}\n`));

  const stop = async () => {
    if (!exited) {
      child.kill('SIGTERM');
      const killed = await Promise.race([exit.then(() => true), sleep(3000).then(() => false)]);
      if (!killed) {
        child.kill('SIGKILL');
        await exit;
      }
    }
    await rm(dir, { recursive: true, force: true });
    liveDirs.delete(dir);
  };

  const client = new FontloopClient({ key, crypto, timeoutMs: 2000 });
  const deadline = Date.now() + startTimeoutMs;
  for (;;) {
    try {
      await client.version();
      break;
    } catch (error) {
      if (exited || Date.now() > deadline) {
        await stop();
        throw new Error(`fontloop did not start (${error.message}); its output:\n${output.join('')}`);
      }
      await sleep(100);
    }
  }
  return { port: client.port, key, dir, systemFonts, userFonts, output, stop };
}

const TYPES = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.mjs': 'text/javascript; charset=utf-8' };

// A test authority and a certificate it signed for `names`, made with
// openssl for this run: { key, cert, spki } (PEM texts, and the base64
// SHA-256 of the certificate's public key, as Chromium's
// --ignore-certificate-errors-spki-list takes it).
export function testCertificate(names) {
  const dir = mkdtempSync(join(tmpdir(), 'fontloop-tls-'));
  try {
    const run = (...args) => execFileSync('openssl', args, { cwd: dir, stdio: ['ignore', 'pipe', 'pipe'] });
    const ec = ['-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:P-256', '-nodes'];
    run('req', '-x509', ...ec, '-keyout', 'ca.key', '-out', 'ca.pem', '-days', '2', '-subj', '/CN=fontloop test authority',
      '-addext', 'basicConstraints=critical,CA:TRUE', '-addext', 'keyUsage=critical,keyCertSign');
    run('req', ...ec, '-keyout', 'site.key', '-out', 'site.csr', '-subj', `/CN=${names[0]}`);
    writeFileSync(join(dir, 'ext.cnf'), `subjectAltName=${names.map((name) => `DNS:${name}`).join(',')}\n` +
      'basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n');
    run('x509', '-req', '-in', 'site.csr', '-CA', 'ca.pem', '-CAkey', 'ca.key', '-CAcreateserial', '-out', 'site.pem',
      '-days', '2', '-extfile', 'ext.cnf');
    const publicKey = run('x509', '-in', 'site.pem', '-pubkey', '-noout');
    const der = execFileSync('openssl', ['pkey', '-pubin', '-outform', 'der'], { input: publicKey });
    return {
      key: readFileSync(join(dir, 'site.key'), 'utf8'),
      cert: readFileSync(join(dir, 'site.pem'), 'utf8'),
      authority: readFileSync(join(dir, 'ca.pem'), 'utf8'),
      spki: createHash('sha256').update(der).digest('base64'),
    };
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

// Serves the files of web/ (no directories, nothing above it) on a free
// port; over HTTPS with `tls` ({ key, cert }).
export async function startStaticServer({ tls = null } = {}) {
  const serve = tls ? (handler) => createTlsServer(tls, handler) : (handler) => createServer(handler);
  const server = serve(async (request, response) => {
    const path = decodeURIComponent(new URL(request.url, 'http://x').pathname);
    const file = resolve(webDir, `.${path}`);
    if (!file.startsWith(`${webDir}/`) || file.includes('/node_modules/') || !(extname(file) in TYPES)) {
      response.writeHead(404).end();
      return;
    }
    try {
      const body = await readFile(file);
      response.writeHead(200, { 'Content-Type': TYPES[extname(file)], 'Cache-Control': 'no-store' }).end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  server.listen(0, '127.0.0.1');
  await once(server, 'listening');
  const { port } = server.address();
  return {
    port,
    origin: `${tls ? 'https' : 'http'}://127.0.0.1:${port}`,
    stop: () => new Promise((done) => {
      server.closeAllConnections?.();
      server.close(() => done());
    }),
  };
}
