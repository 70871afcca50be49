// fontloop.js: the browser client of the fontloop service.
//
// The service runs on the user's machine, listens on 127.0.0.1 and hands a page
// the list of installed font faces and the bytes of the font files. Every
// request is signed with a 16-byte key that the page and the service share.
//
//   import { FontloopClient } from './fontloop.js';
//   const fontloop = new FontloopClient({ key: '000102030405060708090a0b0c0d0e0f' });
//   const fonts = await fontloop.queryLocalFonts();              // all faces
//   const [face] = await fontloop.queryLocalFonts({ postscriptNames: ['DejaVuSans-Bold'] });
//   const font = new FontFace('My Bold', await (await face.blob()).arrayBuffer());
//   document.fonts.add(await font.load());
//
// queryLocalFonts() gives the same shape as the browser's own
// window.queryLocalFonts(), so a page can keep one code path:
//   postscriptName  the face's PostScript name
//   family          the face's family name
//   style           the style made from the face's width, weight and slant by
//                   the service's style rule ("Regular", "Bold", "Bold Oblique",
//                   "Condensed Light Italic" ...): see styleName()
//   fullName        family and style joined by one space, or the family alone
//                   for a "Regular" face (the service sends no full name of its
//                   own, and this matches the usual name-table full name)
//   blob()          a Promise of the font file's bytes as a Blob typed with the
//                   service's Content-Type ("font/ttf", "font/otf",
//                   "font/collection", ...); for a collection it is the whole
//                   file, fetched once for all of its faces
// plus faceData() and fontFace(), the face alone as a font of its own (for a
// face of a collection, its own tables: a FontFace of the whole collection
// shows its first face; for a named instance of a variable font, the font
// with the descriptors that draw it at its coordinates), `axes`,
// `coordinates` and `variationSettings` (where a variable face sits on its
// axes; see variationDescriptors() below), and `record`, the service's own
// record of the face, as served. Where the service lists them ("/font/faces"),
// each named instance of a variable face is a face of its own. Its Style
// is kept as the service sent it: where two faces of a family would share a
// style, the service names each after its PostScript name instead ("Regul"
// for "NovaSerif-Regular"), which callers may match on but a person cannot
// read.
//
// The list is kept in the page's IndexedDB (see ListCache below): a later
// call, even on a later visit, answers from it at once and asks the service
// again in the background; `fresh: true` waits for the service instead. The
// client is an EventTarget: when a list from the service differs from the one
// it knew, it fires `fontschange` (a FontsChangeEvent with `added` and
// `removed` faces). A background refresh that fails fires `refreshfailed`
// with the FontloopError in `error`.
//
// installLocalFontsPolyfill({ key }) defines window.queryLocalFonts from this
// client where the browser has no such function of its own.
//
// Pairing: instead of the service's key, a page may get a key of its own,
// with one click of the user's. pair(), called from a click, opens a window
// of the service's own that shows the user which site asks; when the user
// allows it, the service gives this page's origin a key of its own, which the
// client keeps in the page's localStorage, so the question comes once per
// site and browser. new FontloopClient() without a key uses the kept one;
// installLocalFontsPolyfill({ pair: true }) pairs on the first
// queryLocalFonts() that has no key; forgetPairing() drops it.
//
// Every failure rejects with a FontloopError whose `code` tells what happened:
//   'not-running' no port of the service answered at all;
//   'blocked'     the browser did not let this page reach 127.0.0.1 (a public
//                 page whose access the user refused in the browser's prompt,
//                 or an HTTPS page in a browser that lets none reach local
//                 programs, as WebKit's); the message says which;
//   'refused'     the service answered but refused the request. Its reason
//                 ("time wrong", "sign wrong", "cannot find font ...") is in the
//                 message when the page may read it; a page of another origin
//                 may not (the service sends error responses without
//                 cross-origin headers), and the message then names the likely
//                 causes instead;
//   'bad-response' the service answered 200 with a body that makes no sense;
//   'not-paired'  the client has no key: pair() first;
//   'denied'      the user denied the pairing, or closed its window;
//   'popup-blocked' the browser opened no pairing window (pair() must be
//                 called from a click).
// While the browser asks the user whether a page may reach this computer's
// programs, the client waits without a time limit (see reach() below).
// Nothing ever resolves to a silent empty list on a failure.

// The service's own ports, version and style rule, written here from its
// definitions when it is built (`cmake --build build --target
// client_facts_update`; a test of the service's fails while they differ).
// --- made by tools/client_facts.cpp from the service's own definitions: do not edit ---
/** The ports the service may listen on, in the order it tries them. */
export const PORTS = Object.freeze([31248, 32496, 34992, 39984, 49968]);

/** The version text that "/font/version" answers. */
export const SERVICE_VERSION = 'v1.0.2';

// The service's style rule: for the width, the weight and the slant, the
// range a value is taken into (the nearest value inside it), the normal
// value, which gives no word, and the table of words, index 0 first, at the
// value divided by `per`.
const STYLE_RULE = {
  width: {
    least: 0, most: 9, normal: 5, per: 1,
    words: [' ', 'UltraCondensed', 'ExtraCondensed', 'Condensed', 'SemiCondensed', 'Normal', 'SemiExpanded',
      'Expanded', 'ExtraExpanded', 'UltraExpanded'],
  },
  weight: {
    least: 0, most: 1000, normal: 400, per: 100,
    words: [' ', 'Thin', 'ExtraLight', 'Light', 'Normal', 'Medium', 'SemiBold', 'Bold', 'ExtraBold', 'Black',
      'ExtraBlack'],
  },
  slant: {
    least: 0, most: 2, normal: 0, per: 1,
    words: [' ', 'Italic', 'Oblique'],
  },
};
// --- end of what tools/client_facts.cpp makes ---

// What a page may say when the browser hid the service's reason.
const REFUSED_HIDDEN = 'request refused by the fontloop service (wrong key, or clock more than 15 s off?)';
const FILE_REFUSED_HIDDEN =
  'request refused by the fontloop service (wrong key, clock more than 15 s off, or no such font file?)';

export class FontloopError extends Error {
  /**
   * @param {string} message
   * @param {{ code: string, serviceMessage?: string, status?: number, port?: number, cause?: unknown }} details
   */
  constructor(message, { code, serviceMessage, status, port, cause } = {}) {
    super(message, cause === undefined ? undefined : { cause });
    this.name = 'FontloopError';
    this.code = code;
    if (serviceMessage !== undefined) this.serviceMessage = serviceMessage;
    if (status !== undefined) this.status = status;
    if (port !== undefined) this.port = port;
  }
}

/**
 * Parses a key of 32 hexadecimal digits into its 16 bytes. White space
 * around it (the line end of a key file, a space pasted with it) is no part
 * of the key.
 */
export function parseKey(text) {
  const hex = typeof text === 'string' ? text.trim() : text;
  if (typeof hex !== 'string' || !/^[0-9a-fA-F]{32}$/.test(hex)) {
    throw new TypeError('fontloop key must be 32 hexadecimal digits (16 bytes)');
  }
  const bytes = new Uint8Array(16);
  for (let i = 0; i < 16; i++) bytes[i] = parseInt(hex.slice(2 * i, 2 * i + 2), 16);
  return bytes;
}

/** Lower-case hexadecimal, two digits per byte, high nibble first. */
export function toHex(bytes) {
  let out = '';
  for (const b of new Uint8Array(bytes)) out += b.toString(16).padStart(2, '0');
  return out;
}

/**
 * The text the service signs: the decoded request path, t in plain decimal,
 * then r exactly as sent.
 */
export function signedMessage(path, t, r) {
  if (!Number.isSafeInteger(t)) throw new TypeError('t must be a whole number of seconds');
  return `${path}${String(t)}${r}`;
}

/** HMAC-SHA256 of the message's UTF-8 bytes, as 64 lower-case hex digits. */
export async function signMessage(subtle, keyBytes, message) {
  const key = await subtle.importKey('raw', keyBytes, { name: 'HMAC', hash: 'SHA-256' }, false, ['sign']);
  const mac = await subtle.sign('HMAC', key, new TextEncoder().encode(message));
  return toHex(mac);
}

function defaultCrypto() {
  const c = globalThis.crypto;
  if (!c || !c.subtle || !c.getRandomValues) {
    throw new TypeError('fontloop needs WebCrypto (crypto.subtle); pass { crypto } or use a secure context');
  }
  return c;
}

// A whole number within the range of a part of the style rule; anything that
// is not a finite number is the part's normal value.
function ruleValue(value, part) {
  const n = typeof value === 'number' ? value : Number.NaN;
  if (!Number.isFinite(n)) return part.normal;
  return Math.min(part.most, Math.max(part.least, Math.trunc(n)));
}

// The style exactly as the service names a record's Style: a word for each
// value that is not normal, width, weight, slant, one space between. The
// tables' first words are one space each.
function serviceStyle(stretch, weight, slant) {
  const words = [];
  for (const [part, value] of [[STYLE_RULE.width, stretch], [STYLE_RULE.weight, weight], [STYLE_RULE.slant, slant]]) {
    const n = ruleValue(value, part);
    if (n !== part.normal) words.push(part.words[Math.trunc(n / part.per)]);
  }
  return words.length ? words.join(' ') : 'Regular';
}

/**
 * The style name of a width class, weight and slant by the service's style
 * rule: the width's word unless it is 5, the weight's unless it is 400, the
 * slant's unless it is 0, one space between, else "Regular". A value beyond
 * the rule's ranges counts as the nearest one in them (as the service counts
 * it). The service's blank words (width 0, weights below 100) are one space
 * each; as a name a person reads, they give no word here.
 */
export function styleName(stretch, weight, slant) {
  return cleanStyle(serviceStyle(stretch, weight, slant));
}

function cleanStyle(style) {
  const s = String(style ?? '').trim().replace(/\s+/g, ' ');
  return s === '' ? 'Regular' : s;
}

/** The full name of a face: "Family Style", or the family alone for "Regular". */
export function fullNameOf(family, style) {
  const s = cleanStyle(style);
  if (!family) return s;
  return s === 'Regular' ? family : `${family} ${s}`;
}

// One face of a font collection as a font of its own. A ".ttc" file holds
// several faces that share one file (and often tables); a FontFace made from
// the whole file shows its first face, whichever face was asked for.

// The PostScript name (name ID 6) of the sfnt at `offset`, or null.
function sfntPostscriptName(view, offset) {
  const tables = sfntTables(view, offset);
  const name = tables?.find((table) => table.tag === 'name');
  if (!name || name.length < 6) return null;
  const count = view.getUint16(name.offset + 2);
  const strings = name.offset + view.getUint16(name.offset + 4);
  for (let i = 0; i < count && 6 + 12 * (i + 1) <= name.length; i++) {
    const at = name.offset + 6 + 12 * i;
    const [platform, encoding, , nameId, length, start] = [0, 2, 4, 6, 8, 10].map((d) => view.getUint16(at + d));
    if (nameId !== 6 || strings + start + length > name.offset + name.length) continue;
    const bytes = new Uint8Array(view.buffer, view.byteOffset + strings + start, length);
    if (platform === 3 || platform === 0) {
      let text = '';
      for (let j = 0; j + 1 < length; j += 2) text += String.fromCharCode((bytes[j] << 8) | bytes[j + 1]);
      return text;
    }
    if (platform === 1 && encoding === 0) return String.fromCharCode(...bytes);
  }
  return null;
}

// The table records of the sfnt at `offset`: { tag, checksum, offset,
// length } each, or null when they do not all lie within the file.
function sfntTables(view, offset) {
  if (offset + 12 > view.byteLength) return null;
  const count = view.getUint16(offset + 4);
  if (offset + 12 + 16 * count > view.byteLength) return null;
  const tables = [];
  for (let i = 0; i < count; i++) {
    const at = offset + 12 + 16 * i;
    const table = {
      tag: String.fromCharCode(...new Uint8Array(view.buffer, view.byteOffset + at, 4)),
      checksum: view.getUint32(at + 4),
      offset: view.getUint32(at + 8),
      length: view.getUint32(at + 12),
    };
    if (table.offset + table.length > view.byteLength) return null;
    tables.push(table);
  }
  return tables;
}

// The sum of big-endian 32-bit words that the sfnt checksums use, the last
// word padded with zeros.
function sfntChecksum(bytes) {
  let sum = 0;
  for (let i = 0; i < bytes.length; i += 4) {
    const word = ((bytes[i] << 24) | ((bytes[i + 1] ?? 0) << 16) | ((bytes[i + 2] ?? 0) << 8) | (bytes[i + 3] ?? 0)) >>> 0;
    sum = (sum + word) >>> 0;
  }
  return sum;
}

/**
 * The bytes of one face of a font file, as a font of its own: for a
 * collection ("ttcf"), a new sfnt holding the tables of one face alone: the
 * face at `index` when it is given (a whole number), else the face whose
 * name table gives `postscriptName` (a named instance of a variable face has
 * a name of its own that no name table holds, so its face goes by index);
 * any other file as it is. Null when the collection has no such face, or its
 * tables do not lie within the file.
 */
export function collectionFace(buffer, postscriptName, index = undefined) {
  const bytes = buffer instanceof ArrayBuffer ? new Uint8Array(buffer) : new Uint8Array(buffer.buffer, buffer.byteOffset, buffer.byteLength);
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  if (view.byteLength < 12 || view.getUint32(0) !== 0x74746366) return bytes.slice().buffer; // not "ttcf"
  const faces = view.getUint32(8);
  if (12 + 4 * faces > view.byteLength) return null;
  const byIndex = Number.isSafeInteger(index);
  for (let i = byIndex ? index : 0; i < faces && i >= 0; i++) {
    const offset = view.getUint32(12 + 4 * i);
    if (!byIndex && sfntPostscriptName(view, offset) !== postscriptName) continue;
    const tables = sfntTables(view, offset);
    if (!tables) return null;
    // The header and table records, then each table on a 4-byte boundary.
    const headerSize = 12 + 16 * tables.length;
    let size = headerSize;
    for (const table of tables) size += (table.length + 3) & ~3;
    const out = new Uint8Array(size);
    const outView = new DataView(out.buffer);
    out.set(bytes.subarray(offset, offset + 12), 0);
    let at = headerSize;
    let head = null;
    tables.forEach((table, n) => {
      const record = 12 + 16 * n;
      out.set(bytes.subarray(offset + 12 + 16 * n, offset + 12 + 16 * n + 8), record);
      outView.setUint32(record + 8, at);
      outView.setUint32(record + 12, table.length);
      out.set(bytes.subarray(table.offset, table.offset + table.length), at);
      if (table.tag === 'head' && table.length >= 12) head = at;
      at += (table.length + 3) & ~3;
    });
    // The whole font's checksum, as 'head' keeps it for this file.
    if (head !== null) {
      outView.setUint32(head + 8, 0);
      outView.setUint32(head + 8, (0xb1b0afba - sfntChecksum(out)) >>> 0);
    }
    return out.buffer;
  }
  return null;
}

/**
 * Fired by a client when the service's list differs from the one the client
 * knew. A face is the same face when the service describes it alike in every
 * field (path, PostScript name, names, weight ...); a face whose description
 * changed is in both lists, the old one removed and the new one added.
 */
export class FontsChangeEvent extends Event {
  constructor(type, { added = [], removed = [] } = {}) {
    super(type);
    this.added = added;
    this.removed = removed;
  }
}

// Pairing: where the key is kept, and the messages of the pairing window.
const PAIRING_ITEM = 'fontloop-pairing';
const PAIR_HELLO = 'fontloop-pair-hello';
const PAIR_GRANTED = 'fontloop-pair';
const PAIR_DENIED = 'fontloop-pair-denied';
const ORIGIN_KEY = /^[0-9a-f]{32}$/;

function defaultStorage() {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null; // storage refused (a sandboxed frame, a browser setting)
  }
}

/**
 * The pairing this page keeps for the service on `host`: { port, key }, or
 * null when there is none (or no storage to keep it in).
 */
export function storedPairing({ host = '127.0.0.1', storage = defaultStorage() } = {}) {
  try {
    const kept = JSON.parse(storage?.getItem(PAIRING_ITEM) ?? 'null');
    if (kept?.host !== host || !ORIGIN_KEY.test(kept.key) || !Number.isInteger(kept.port)) return null;
    return { port: kept.port, key: kept.key };
  } catch {
    return null;
  }
}

/** Drops the pairing this page keeps; the next pair() asks the user again. */
export function forgetPairing({ storage = defaultStorage() } = {}) {
  try {
    storage?.removeItem(PAIRING_ITEM);
  } catch {
    // Nothing was kept.
  }
}

function keepPairing(storage, host, port, key) {
  try {
    storage?.setItem(PAIRING_ITEM, JSON.stringify({ host, port, key }));
  } catch {
    // Not kept: the user is asked again on the next visit.
  }
}

// Reaching the service. A public page reaches 127.0.0.1 only once the user
// allowed it in the browser's own prompt (the `loopback-network` permission
// of Chromium and Firefox). While that prompt is open the browser holds the
// request: it neither connects nor fails. And an answer given by other means
// than the prompt itself (the site's settings, a policy) releases the
// permission but not the request held. So a request gets `timeoutMs` to
// answer only while the browser is not asking the user; while it asks there
// is no limit, and when the answer comes (the permission's `change` event)
// a held request is made anew, signed anew, since its time may be old by then.

const LOOPBACK_PERMISSIONS = ['loopback-network', 'local-network-access'];

// The permission for this page to reach 127.0.0.1, by the first name this
// browser knows, or null where it knows none.
async function loopbackPermission(win) {
  const permissions = win?.navigator?.permissions;
  if (!permissions?.query) return null;
  for (const name of LOOPBACK_PERMISSIONS) {
    try {
      return await permissions.query({ name });
    } catch {
      // Not a name of this browser's.
    }
  }
  return null;
}

// A page on this machine itself: no browser asks before it reaches 127.0.0.1.
function onLoopback(win) {
  const host = win?.location?.hostname ?? '';
  return host === '127.0.0.1' || host === '[::1]' || host === 'localhost' || host.endsWith('.localhost');
}

// Whether the browser may be asking the user about a request of this page's
// to 127.0.0.1 now. Outside a page (Node.js) nobody asks; a browser without
// the permission gives no way to tell, and there a request that neither
// connects nor fails is taken for one that waits for the user.
function mayAsk(win, status) {
  if (!win?.location || onLoopback(win)) return false;
  return status === null || status.state === 'prompt';
}

// WebKit (Safari) blocks http://127.0.0.1 from an HTTPS page as mixed
// content, before the request leaves the browser: it fails at once, as a
// closed port does, and no permission tells why.
function blocksLocalFromSecurePages(win, status) {
  return win?.location?.protocol === 'https:' && status === null && /^Apple/.test(win.navigator?.vendor ?? '');
}

const BLOCKED_BY_USER = 'the browser blocked this page from reaching the fontloop service on this machine ' +
  '(allow the site to access apps and services on this device, in the site\'s settings, then try again)';
const BLOCKED_SECURE_PAGE = 'this browser does not let secure pages reach local programs: an HTTPS page cannot ' +
  'reach the fontloop service in Safari or another WebKit browser (Chromium and Firefox ask the user)';

// The FontloopError for ports of which none answered: the browser's refusal
// when it refused, else the service is not running.
async function unreachable(win, what) {
  const status = await loopbackPermission(win);
  if (status?.state === 'denied') return new FontloopError(BLOCKED_BY_USER, { code: 'blocked' });
  if (blocksLocalFromSecurePages(win, status)) return new FontloopError(BLOCKED_SECURE_PAGE, { code: 'blocked' });
  return new FontloopError(`fontloop service not running (${what})`, { code: 'not-running' });
}

/**
 * One request to the service as `fetch` makes it, to the URL that `makeUrl`
 * gives (called again for each new attempt). With `timeoutMs`, it gets that
 * long to answer while the browser is not asking the user; without, no limit.
 * Rejects with a FontloopError 'blocked' when the browser's permission is
 * denied, else as `fetch` does.
 */
async function reach(fetch, makeUrl, init, { timeoutMs = null, win } = {}) {
  for (;;) {
    const status = await loopbackPermission(win);
    if (status?.state === 'denied') throw new FontloopError(BLOCKED_BY_USER, { code: 'blocked' });
    const asking = mayAsk(win, status);
    const controller = new AbortController();
    let answered = false;
    const onChange = () => {
      if (status.state === 'prompt') return;
      answered = true;
      controller.abort();
    };
    status?.addEventListener?.('change', onChange);
    const timer = timeoutMs !== null && !asking ? setTimeout(() => controller.abort(), timeoutMs) : null;
    try {
      const url = await makeUrl();
      return await fetch(url, { ...init, signal: controller.signal });
    } catch (error) {
      if (answered) continue; // the user answered while the request was held
      if ((await loopbackPermission(win))?.state === 'denied') {
        throw new FontloopError(BLOCKED_BY_USER, { code: 'blocked', cause: error });
      }
      throw error;
    } finally {
      if (timer !== null) clearTimeout(timer);
      status?.removeEventListener?.('change', onChange);
    }
  }
}

// The port of this user's own service: the first whose ping, which any page
// may read, says "fontloop". A service of another user of this computer says
// "fontloop-other-user", and would refuse this user's grant.
async function findPairingPort({ host, ports, fetch, timeoutMs, win }) {
  let others = [];
  for (const port of ports) {
    let answer;
    try {
      const response = await reach(fetch, () => `http://${host}:${port}/pair/ping`,
        { cache: 'no-store', credentials: 'omit' }, { timeoutMs, win });
      answer = response.ok ? await response.json() : null;
    } catch (error) {
      if (error instanceof FontloopError) throw error;
      continue; // nothing there, or not the service
    }
    if (answer === 'fontloop') return port;
    if (answer === 'fontloop-other-user') others.push(port);
  }
  if (others.length) {
    throw new FontloopError(
      `your fontloop service is not running: only another user's answers on this computer (${host} port ` +
      `${others.join(', ')}); start your own (systemctl --user start fontloop, or start.cmd on Windows)`,
      { code: 'not-running' });
  }
  throw await unreachable(win, `nothing answered on ${host} ports ${ports.join(', ')}`);
}

const CLICK_AGAIN = 'the browser now lets this page reach the fontloop service, but it no longer lets it open ' +
  'a window: call pair() from a click again';

/**
 * Pairs this page's origin with the service: opens the service's pairing
 * window (call it from a click) and resolves with { port, key } once the
 * user allowed it, after keeping them in `storage`. Where the browser will
 * first ask the user whether the page may reach this computer's programs,
 * that question is settled first, without a time limit, so that the window
 * never covers the browser's prompt; else the window opens at once. Rejects
 * with a FontloopError: 'denied' when the user denied or closed the window,
 * 'popup-blocked' (also when the browser's question took so long that the
 * click no longer opens a window: click again), 'not-running' or 'blocked'
 * (the browser kept the page from 127.0.0.1, or the page is a file's or a
 * sandbox's, which has no origin to pair).
 */
export function pair({
  host = '127.0.0.1', ports = PORTS, fetch, timeoutMs = 5000, storage = defaultStorage(), signal,
  window: win = globalThis.window,
} = {}) {
  if (!win?.open) return Promise.reject(new TypeError('pair() needs a browser window'));
  const origin = win.location?.origin;
  if (!origin || origin === 'null') {
    return Promise.reject(new FontloopError(
      'a page opened from a file, or in a sandbox, has no origin to pair: serve it from a web server',
      { code: 'blocked' }));
  }
  const doFetch = fetch ?? ((...args) => globalThis.fetch(...args));
  const context = { host, ports, fetch: doFetch, timeoutMs, storage, signal, win, origin };
  const open = () => win.open('', '_blank', 'popup,width=560,height=520');
  const blocked = (message) => new FontloopError(message, { code: 'popup-blocked' });
  // Without the Permissions API nothing tells whether the browser will ask:
  // the window opens at once, within the click.
  if (!win.navigator?.permissions?.query) {
    const popup = open();
    if (!popup) return Promise.reject(blocked('the browser opened no pairing window: call pair() from a click'));
    return pairInWindow(popup, null, context);
  }
  return (async () => {
    const status = await loopbackPermission(win);
    if (status?.state === 'denied') throw new FontloopError(BLOCKED_BY_USER, { code: 'blocked' });
    if (!(status?.state === 'prompt' && !onLoopback(win)) && !blocksLocalFromSecurePages(win, status)) {
      const popup = open();
      if (!popup) throw blocked('the browser opened no pairing window: call pair() from a click');
      return pairInWindow(popup, null, context);
    }
    const port = await findPairingPort(context);
    if (signal?.aborted) throw signal.reason ?? new Error('aborted');
    if (win.navigator.userActivation && !win.navigator.userActivation.isActive) throw blocked(CLICK_AGAIN);
    const popup = open();
    if (!popup) throw blocked(CLICK_AGAIN);
    return pairInWindow(popup, port, context);
  })();
}

// The pairing itself, in the window opened for it, at `knownPort` or at the
// port found now.
function pairInWindow(popup, knownPort, { host, ports, fetch, timeoutMs, storage, signal, win, origin }) {
  return new Promise((resolve, reject) => {
    let settled = false;
    let expected = null; // the pairing window's origin, once it is known
    let port = null;
    const cleanUp = [];
    const finish = (error, value) => {
      if (settled) return;
      settled = true;
      for (const undo of cleanUp) undo();
      if (error) {
        try {
          popup.close();
        } catch {
          // Gone already.
        }
        reject(error);
      } else {
        resolve(value);
      }
    };
    const onMessage = (event) => {
      if (settled || expected === null || event.source !== popup || event.origin !== expected) return;
      const data = event.data;
      if (data?.type === PAIR_HELLO && typeof data.nonce === 'string') {
        popup.postMessage({ type: PAIR_HELLO, nonce: data.nonce }, expected);
      } else if (data?.type === PAIR_DENIED) {
        finish(new FontloopError('the user did not allow this site to use the fonts', { code: 'denied', port }));
      } else if (data?.type === PAIR_GRANTED && data.port === port && ORIGIN_KEY.test(data.key)) {
        keepPairing(storage, host, port, data.key);
        finish(null, { port, key: data.key });
      }
    };
    win.addEventListener('message', onMessage);
    cleanUp.push(() => win.removeEventListener('message', onMessage));
    const watch = setInterval(() => {
      if (popup.closed) finish(new FontloopError('the pairing window was closed', { code: 'denied', port }));
    }, 250);
    cleanUp.push(() => clearInterval(watch));
    if (signal) {
      const onAbort = () => finish(signal.reason ?? new Error('aborted'));
      if (signal.aborted) onAbort();
      signal.addEventListener('abort', onAbort);
      cleanUp.push(() => signal.removeEventListener('abort', onAbort));
    }
    const found = knownPort !== null ? Promise.resolve(knownPort) : findPairingPort({ host, ports, fetch, timeoutMs, win });
    found.then((at) => {
      if (settled) return;
      port = at;
      expected = `http://${host}:${port}`;
      popup.location.href = `${expected}/pair?origin=${encodeURIComponent(origin)}`;
    }, (error) => finish(error));
  });
}

export class FontloopClient extends EventTarget {
  /**
   * @param {object} options
   * @param {string} [options.key]       the service's key, or an origin's own,
   *                                     32 hex digits; without it, the key that
   *                                     pair() kept for this page, if any
   * @param {string} [options.host]      the service's host (127.0.0.1)
   * @param {number[]} [options.ports]   the ports to try, in order
   * @param {Crypto} [options.crypto]    a WebCrypto object (globalThis.crypto)
   * @param {Function} [options.fetch]   a fetch function (globalThis.fetch)
   * @param {() => number} [options.now] the clock in milliseconds (Date.now)
   * @param {number} [options.timeoutMs] how long one probe of a port may take
   * @param {boolean} [options.cache]    keep the list in IndexedDB (true); without
   *                                     it, or without IndexedDB, every list comes
   *                                     from the service
   * @param {IDBFactory} [options.indexedDB] where to keep it (globalThis.indexedDB)
   * @param {Storage} [options.storage]  where pair() keeps the key (globalThis.localStorage)
   * @param {number} [options.fileCacheBytes] how many bytes of font files blob() keeps for
   *                                     later calls (64 MiB); downloads under way are shared
   *                                     whatever their size
   * @param {Window} [options.window]    the page's window (globalThis.window): its location
   *                                     and the browser's permissions, and pair()'s window
   */
  constructor({
    key, host = '127.0.0.1', ports = PORTS, crypto, fetch, now, timeoutMs = 5000, cache = true, indexedDB,
    storage = defaultStorage(), fileCacheBytes = 64 * 1024 * 1024, window: win = globalThis.window,
  } = {}) {
    super();
    this.#host = host;
    this.#ports = [...ports];
    this.#crypto = crypto ?? defaultCrypto();
    this.#fetch = fetch ?? ((...args) => globalThis.fetch(...args));
    this.#now = now ?? (() => Date.now());
    this.#timeoutMs = timeoutMs;
    this.#storage = storage;
    this.#fileCacheBytes = fileCacheBytes;
    this.#window = win;
    this.#listCache = cache ? (indexedDB ?? globalThis.indexedDB ?? null) : null;
    if (key !== undefined) {
      this.#useKey(parseKey(key), false);
    } else {
      const kept = storedPairing({ host, storage });
      if (kept) this.#useKey(parseKey(kept.key), true);
    }
  }

  #key = null;
  #keyIsKept = false;
  #storage;
  #listCache;
  #host;
  #ports;
  #crypto;
  #fetch;
  #now;
  #timeoutMs;
  #window;
  #port = null;
  #discovery = null;
  #cache;
  // The list this client last answered or fetched, and the sequence number of
  // the request that fetched it, so that a slower, older answer never
  // replaces a newer one.
  #known = null;
  #knownSeq = 0;
  #requestSeq = 0;
  #backgroundRefresh = null;
  // The port of a service found to have no "/font/faces" (an older one).
  #portWithoutFaces = null;
  // The font files that faces' blob() fetched or is fetching, by path, the
  // one used last at the end: the faces of a collection share one download
  // and one Blob. Each entry is { blob, size }, its size 0 until it arrived;
  // those that arrived take at most #fileCacheBytes in all.
  #files = new Map();
  #fileBytes = 0;
  #fileCacheBytes;

  /** The port that answered "/font/version", or null before the first request. */
  get port() {
    return this.#port;
  }

  /** Whether the client has a key: given, kept from an earlier pair(), or paired now. */
  get paired() {
    return this.#key !== null;
  }

  #useKey(keyBytes, kept) {
    this.#key = keyBytes;
    this.#keyIsKept = kept;
    this.#known = null;
    this.#cache = this.#listCache ? new ListCache(this.#listCache, this.#crypto.subtle, keyBytes, this.#host) : null;
  }

  /**
   * Pairs this page with the service (see pair(); call it from a click) and
   * signs every later request with the page's own key.
   */
  async pair(options = {}) {
    const { port, key } = await pair({
      host: this.#host, ports: this.#ports, fetch: this.#fetch, timeoutMs: this.#timeoutMs, storage: this.#storage,
      window: this.#window, ...options,
    });
    this.#useKey(parseKey(key), true);
    this.#port = port;
    return { port, key };
  }

  #notPaired() {
    return new FontloopError('this page has no key for the fontloop service yet: call pair() from a click',
      { code: 'not-paired' });
  }

  /**
   * The background refresh under way, as a Promise that settles (never
   * rejects) once it is over and its events are fired; null when none is.
   */
  get refreshing() {
    return this.#backgroundRefresh;
  }

  /**
   * The signed URL of a request: the path, any extra parameters, then t, r, s.
   * Each call gets a fresh random r and the current time.
   */
  async signedUrl(port, path, params = {}) {
    if (this.#key === null) throw this.#notPaired();
    const t = Math.floor(this.#now() / 1000);
    const random = new Uint8Array(16);
    this.#crypto.getRandomValues(random);
    const r = toHex(random);
    const s = await signMessage(this.#crypto.subtle, this.#key, signedMessage(path, t, r));
    const query = new URLSearchParams();
    for (const [name, value] of Object.entries(params)) query.append(name, String(value));
    query.append('t', String(t));
    query.append('r', r);
    query.append('s', s);
    // URLSearchParams writes a space as "+", which the service also reads as a
    // space; every other reserved character (";", "&", "+", "%") is escaped.
    return `http://${this.#host}:${port}${path}?${query}`;
  }

  /** The service's version text, e.g. "v1.0.2". */
  async version() {
    const response = await this.#request('/font/version');
    const body = await this.#json(response);
    if (typeof body !== 'string') throw this.#badResponse('/font/version did not answer a JSON string');
    return body;
  }

  /**
   * Every face the service knows, as the service's records: the kept list at
   * once (then a refresh in the background) unless `fresh` is true or none is
   * kept.
   */
  async listFonts({ fresh = false } = {}) {
    return copyRecords((await this.#records(fresh)).filter(isFaceItself));
  }

  // The kept list, or the service's: every face and named instance.
  async #records(fresh) {
    if (!fresh && this.#cache) {
      // Read anew each time: another tab may have kept a newer list, and a
      // browser that refuses storage gets a fresh list on every call.
      const kept = await this.#cache.read(this.#port);
      if (kept) {
        this.#known ??= kept;
        this.#refreshInBackground();
        return kept;
      }
    }
    return this.#refresh();
  }

  // Asks the service for the list now, keeps it, and fires `fontschange`
  // when it differs from the list this client knew.
  async #refresh() {
    const seq = ++this.#requestSeq;
    const records = await this.#fetchRecords();
    if (seq < this.#knownSeq) return records;
    const before = this.#known ?? (await this.#cache?.read(this.#port));
    if (seq < this.#knownSeq) return records;
    this.#known = records;
    this.#knownSeq = seq;
    await this.#cache?.write(this.#port, records);
    if (before) {
      const { added, removed } = compareLists(before, records);
      // A face described anew may come from a file changed on disk.
      for (const record of removed) this.#forgetFile(record.Path);
      if (added.length || removed.length) {
        this.dispatchEvent(new FontsChangeEvent('fontschange', {
          added: this.#facesOf(added),
          removed: this.#facesOf(removed),
        }));
      }
    }
    return records;
  }

  // The service's faces with their named instances ("/font/faces"), or, from
  // a service that has no such list, its faces alone ("/font/list"). An
  // older service answers the new path 404, which a page of another origin
  // may not read (the service's errors carry no cross-origin headers): there
  // it is a refusal without a reason. Either way "/font/list" decides: when
  // it answers, the service has no "/font/faces", and is not asked again
  // while it serves on that port; when it is refused too, that refusal is
  // the answer. A service found again on another port (restarted, maybe
  // upgraded) is asked anew.
  async #fetchRecords() {
    const skipFaces = this.#port !== null && this.#port === this.#portWithoutFaces;
    if (!skipFaces) {
      let response;
      try {
        response = await this.#request('/font/faces');
      } catch (error) {
        if (!(error?.code === 'refused' && (error.status === 404 || error.serviceMessage === undefined))) throw error;
      }
      if (response) {
        const records = await this.#json(response);
        if (!Array.isArray(records)) throw this.#badResponse('/font/faces did not answer a JSON array');
        return records;
      }
    }
    const asked = this.#port;
    const response = await this.#request('/font/list');
    const records = await this.#json(response);
    if (!Array.isArray(records)) throw this.#badResponse('/font/list did not answer a JSON array');
    if (skipFaces && this.#port !== asked) return this.#fetchRecords();
    this.#portWithoutFaces = this.#port;
    return records;
  }

  // One background refresh at a time; nobody awaits it, so its failure is an
  // event rather than a rejection.
  #refreshInBackground() {
    if (this.#backgroundRefresh) return;
    this.#backgroundRefresh = this.#refresh().catch((error) => {
      const event = new Event('refreshfailed');
      event.error = error;
      this.dispatchEvent(event);
    }).finally(() => {
      this.#backgroundRefresh = null;
    });
  }

  /**
   * The bytes of one font file, asked for by name or path, as a Blob typed
   * with the service's Content-Type.
   */
  async fontFile(fileNameOrPath) {
    if (typeof fileNameOrPath !== 'string' || fileNameOrPath === '') {
      throw new TypeError('fontFile needs a file name or path');
    }
    const response = await this.#request('/font/file', { fn: fileNameOrPath });
    const type = response.headers.get('Content-Type') ?? '';
    let bytes;
    try {
      bytes = await response.arrayBuffer();
    } catch (error) {
      throw new FontloopError(`fontloop: the font file's download broke off (${error?.message ?? error})`,
        { code: 'bad-response', port: this.#port ?? undefined, cause: error });
    }
    return new Blob([bytes], { type });
  }

  /**
   * The installed faces in the shape of window.queryLocalFonts(): sorted by
   * PostScript name and, when postscriptNames is given, only those named.
   * `fresh` as for listFonts().
   */
  async queryLocalFonts({ postscriptNames, fresh = false } = {}) {
    const records = copyRecords(await this.#records(fresh));
    const wanted = postscriptNames === undefined ? null : new Set(postscriptNames);
    return this.#facesOf(wanted ? records.filter((record) => wanted.has(record.PostScript)) : records);
  }

  #facesOf(records) {
    return distinctFaces(records).map((record) => this.#faceOf(record)).sort((a, b) =>
      compareCodeUnits(a.postscriptName, b.postscriptName) || compareCodeUnits(a.record.Path, b.record.Path) ||
      faceIndex(a.record) - faceIndex(b.record) || instanceOrder(a.record) - instanceOrder(b.record));
  }

  // One download per file: a failed one is forgotten, so the next call asks
  // again; the files used longest ago go first once they take more room
  // than the client may keep.
  #fileOf(path) {
    const kept = this.#files.get(path);
    if (kept) {
      this.#files.delete(path);
      this.#files.set(path, kept);
      return kept.blob;
    }
    const entry = { blob: this.fontFile(path), size: 0 };
    this.#files.set(path, entry);
    entry.blob.then((blob) => {
      if (this.#files.get(path) !== entry) return;
      entry.size = blob.size;
      this.#fileBytes += blob.size;
      for (const [oldPath, old] of this.#files) {
        if (this.#fileBytes <= this.#fileCacheBytes) break;
        if (old.size > 0) this.#forgetFile(oldPath);
      }
    }, () => {
      if (this.#files.get(path) === entry) this.#files.delete(path);
    });
    return entry.blob;
  }

  #forgetFile(path) {
    const entry = this.#files.get(path);
    if (!entry) return;
    this.#files.delete(path);
    this.#fileBytes -= entry.size;
  }

  #faceOf(record) {
    const client = this;
    const family = String(record.FamilyName ?? '');
    const style = styleName(record.Stretch, record.Weight, record.Slant);
    const axes = axesOf(record);
    const coordinates = coordinatesOf(record, axes);
    const variation = Object.freeze({ axes, coordinates, instance: isFaceItself(record) ? null : record.Instance });
    return Object.freeze({
      postscriptName: String(record.PostScript ?? ''),
      fullName: fullNameOf(family, style),
      family,
      style,
      axes,
      coordinates,
      variationSettings: variationSettings(coordinates),
      record,
      // The full path names exactly this file; a bare file name is looked up
      // again by the service and may resolve to another file.
      blob() {
        return client.#fileOf(record.Path);
      },
      async faceData() {
        return client.#faceData(record);
      },
      async fontFace(familyName = fullNameOf(family, style), descriptors = undefined) {
        if (typeof globalThis.FontFace !== 'function') throw new TypeError('fontFace() needs a browser\'s FontFace');
        return new globalThis.FontFace(familyName, await client.#faceData(record),
          { ...variationDescriptors(variation), ...descriptors });
      },
    });
  }

  async #faceData(record) {
    const blob = await this.#fileOf(record.Path);
    const bytes = await blob.arrayBuffer();
    const face = collectionFace(bytes, String(record.PostScript ?? ''), faceIndexGiven(record));
    if (face === null) {
      const which = faceIndexGiven(record) === undefined ? `is named ${record.PostScript}` : `has index ${record.Index}`;
      throw new FontloopError(`fontloop: no face of ${record.Path} ${which}`,
        { code: 'bad-response', port: this.#port ?? undefined });
    }
    return face;
  }

  async #request(path, params = {}) {
    if (this.#key === null) throw this.#notPaired();
    const key = this.#key;
    try {
      return await this.#send(path, params);
    } catch (error) {
      // A kept key that the service refuses was most likely revoked: it is
      // dropped, so that the page pairs again. Any other request may be
      // refused for a reason of its own (a file removed since the list), and
      // a browser hides the reason from a page of another origin: the key
      // goes only if the version is refused to it too.
      if (error?.code === 'refused' && this.#keyIsKept && this.#key === key &&
          (path === '/font/version' || await this.#versionIsRefused())) {
        if (storedPairing({ host: this.#host, storage: this.#storage })?.key === toHex(key)) {
          forgetPairing({ storage: this.#storage });
        }
        this.#key = null;
        this.#cache = null;
      }
      throw error;
    }
  }

  async #versionIsRefused() {
    try {
      await this.#send('/font/version', {});
      return false;
    } catch (error) {
      return error?.code === 'refused';
    }
  }

  // Requests after the first need no time limit: the service answered on
  // this port, and a list of many fonts may take long.
  #reach(makeUrl, init = {}, timeoutMs = null) {
    return reach(this.#fetch, makeUrl, init, { timeoutMs, win: this.#window });
  }

  async #send(path, params) {
    for (let round = 0; ; round++) {
      const port = await this.#discover();
      let response;
      try {
        response = await this.#reach(() => this.signedUrl(port, path, params));
      } catch (error) {
        if (error instanceof FontloopError) throw error;
        // Either the service went away (and may now serve on another port)
        // or it refused this request and the browser hid the answer. Find
        // it again, once, to tell the two apart.
        if (this.#port === port) this.#port = null;
        if (round === 0) continue;
        const message = path === '/font/file' ? FILE_REFUSED_HIDDEN : REFUSED_HIDDEN;
        throw new FontloopError(message, { code: 'refused', port, cause: error });
      }
      if (!response.ok) throw await this.#refusal(response, port);
      return response;
    }
  }

  // Finds the port once; concurrent callers share one search.
  #discover() {
    if (this.#port !== null) return Promise.resolve(this.#port);
    if (!this.#discovery) {
      this.#discovery = this.#probePorts().finally(() => {
        this.#discovery = null;
      });
    }
    return this.#discovery;
  }

  // The first port that takes this key. A refusal, or an answer that is no
  // version, is another program's or another user's service: the search goes
  // on, and reports the refusal only if no port takes the key.
  async #probePorts() {
    let refusal = null;
    for (const port of this.#ports) {
      let response;
      try {
        response = await this.#reach(() => this.signedUrl(port, '/font/version'), {}, this.#timeoutMs);
      } catch (error) {
        if (error instanceof FontloopError) throw error;
        if (!refusal && (await this.#answersAtAll(port))) {
          refusal = new FontloopError(REFUSED_HIDDEN, { code: 'refused', port, cause: error });
        }
        continue;
      }
      if (response.ok) {
        const version = await response.json().catch(() => null);
        if (typeof version === 'string') {
          this.#port = port;
          return port;
        }
        // Not what the service answers: another program's, most likely.
        refusal ??= this.#badResponse(`the program on ${this.#host}:${port} answered no version`, port);
        continue;
      }
      const error = await this.#refusal(response, port);
      if (!refusal || refusal.serviceMessage === undefined) refusal = error;
    }
    if (refusal) throw refusal;
    throw await unreachable(this.#window, `nothing answered on ${this.#host} ports ${this.#ports.join(', ')}`);
  }

  // A request that the browser may not read still reaches a listening server:
  // an opaque no-cors request resolves when something answered, and rejects
  // when nothing listens on the port.
  async #answersAtAll(port) {
    try {
      await this.#reach(() => `http://${this.#host}:${port}/font/version`, { mode: 'no-cors' }, this.#timeoutMs);
      return true;
    } catch (error) {
      if (error instanceof FontloopError) throw error;
      return false;
    }
  }

  async #refusal(response, port) {
    let text = '';
    try {
      text = (await response.text()).trim();
    } catch {
      // The body is gone; the status alone is the message.
    }
    const reason = text || `HTTP status ${response.status}`;
    return new FontloopError(`fontloop service refused the request: ${reason}`, {
      code: 'refused',
      serviceMessage: text || undefined,
      status: response.status,
      port,
    });
  }

  async #json(response) {
    try {
      return await response.json();
    } catch (error) {
      throw this.#badResponse(`the service's answer is not JSON (${error.message})`);
    }
  }

  #badResponse(message, port = this.#port ?? undefined) {
    return new FontloopError(`fontloop: ${message}`, { code: 'bad-response', port });
  }
}

// The order of window.queryLocalFonts(): plain code-unit order, not locale order.
function compareCodeUnits(a, b) {
  return a < b ? -1 : a > b ? 1 : 0;
}

// Variable fonts. A service with "/font/faces" sends, after each face's own
// record, one record per named instance of a variable face: `Instance` is its
// place in the font's list of instances (null for the face itself), `Axes`
// the font's axes and `Coordinates` where the record sits on them. A service
// without it sends the faces alone, which have none of these fields.

/** Whether a record is a face itself, not a named instance of one. */
function isFaceItself(record) {
  return !Number.isSafeInteger(record?.Instance);
}

function instanceOrder(record) {
  return isFaceItself(record) ? -1 : record.Instance;
}

// The face's index in its file, where the service gave it.
function faceIndexGiven(record) {
  return Number.isSafeInteger(record?.Index) && record.Index >= 0 ? record.Index : undefined;
}

function faceIndex(record) {
  return faceIndexGiven(record) ?? 0;
}

// A CSS axis tag: four printable ASCII characters.
const AXIS_TAG = /^[\x20-\x7e]{4}$/;

function axesOf(record) {
  const axes = Array.isArray(record.Axes) ? record.Axes : [];
  return Object.freeze(axes.flatMap((axis) => {
    const { Tag: tag, Min: min, Default: value, Max: max, Name: name } = axis ?? {};
    if (typeof tag !== 'string' || !AXIS_TAG.test(tag) || ![min, value, max].every(Number.isFinite)) return [];
    return [Object.freeze({ tag, min, default: value, max, name: typeof name === 'string' ? name : '', hidden: axis.Hidden === true })];
  }));
}

// Where the record sits on each axis: its coordinates, an axis they leave
// out at its default.
function coordinatesOf(record, axes) {
  const given = record.Coordinates !== null && typeof record.Coordinates === 'object' ? record.Coordinates : {};
  const coordinates = {};
  for (const axis of axes) coordinates[axis.tag] = Number.isFinite(given[axis.tag]) ? given[axis.tag] : axis.default;
  return Object.freeze(coordinates);
}

/**
 * The CSS font-variation-settings that draw a face at `coordinates` (an
 * object from axis tag to value): '"wght" 700, "slnt" -10', or 'normal'
 * for none.
 */
export function variationSettings(coordinates) {
  const settings = Object.entries(coordinates ?? {})
    .filter(([tag, value]) => AXIS_TAG.test(tag) && Number.isFinite(value))
    .map(([tag, value]) => `"${tag.replace(/["\\]/g, '\\$&')}" ${value}`);
  return settings.length ? settings.join(', ') : 'normal';
}

const clamp = (value, least, most) => Math.min(most, Math.max(least, value));

/**
 * The FontFace descriptors of a face of a variable font. For a named
 * instance (`instance` a number): its weight (wght), width (wdth) and slant
 * (ital, else slnt) as single values, so that the browser sets those axes to
 * the instance's coordinates whatever weight the text asks for, and its
 * other axes (optical size, a font's own) in `variationSettings`. For the
 * face itself: the ranges of wght and wdth, so that the text's font-weight
 * and font-stretch move those axes (a FontFace without them counts as
 * weight 400 alone). Nothing for a face without such axes.
 */
export function variationDescriptors({ axes = [], coordinates = {}, instance = null } = {}) {
  const descriptors = {};
  const axis = (tag) => axes.find((each) => each.tag === tag);
  const wght = axis('wght');
  const wdth = axis('wdth');
  const weight = (value) => String(clamp(value, 1, 1000));
  const stretch = (value) => `${Math.max(0, value)}%`;
  if (instance === null) {
    if (wght) descriptors.weight = wght.min === wght.max ? weight(wght.min) : `${weight(wght.min)} ${weight(wght.max)}`;
    if (wdth) descriptors.stretch = wdth.min === wdth.max ? stretch(wdth.min) : `${stretch(wdth.min)} ${stretch(wdth.max)}`;
    return descriptors;
  }
  const at = (tag) => (axis(tag) && Number.isFinite(coordinates[tag]) ? coordinates[tag] : null);
  if (at('wght') !== null) descriptors.weight = weight(at('wght'));
  if (at('wdth') !== null) descriptors.stretch = stretch(at('wdth'));
  // slnt leans clockwise for negative values; CSS's oblique angle the other way.
  if (at('ital') === 1) descriptors.style = 'italic';
  else if (at('slnt') !== null && at('slnt') !== 0) descriptors.style = `oblique ${clamp(-at('slnt'), -90, 90)}deg`;
  else if (at('ital') !== null || at('slnt') !== null) descriptors.style = 'normal';
  const others = {};
  for (const { tag } of axes) {
    if (!['wght', 'wdth', 'slnt'].includes(tag) && at(tag) !== null) others[tag] = at(tag);
  }
  if (Object.keys(others).length) descriptors.variationSettings = variationSettings(others);
  return descriptors;
}

// The faces as the browser lists them, one per PostScript name and place:
// an instance that says nothing a record before it of the same face does
// not (the default instance, named as the face is) is left out.
function distinctFaces(records) {
  const seen = new Set();
  return records.filter((record) => {
    const coordinates = record.Coordinates !== null && typeof record.Coordinates === 'object' ? record.Coordinates : {};
    const key = JSON.stringify([record.Path, faceIndex(record), record.PostScript,
      Object.keys(coordinates).sort().map((tag) => [tag, coordinates[tag]])]);
    if (seen.has(key) && !isFaceItself(record)) return false;
    seen.add(key);
    return true;
  });
}

/**
 * Defines window.queryLocalFonts (on `scope`, globalThis unless given) where
 * the browser has no such function of its own, answered by a FontloopClient
 * made with the other options. Gives that client, for its events, or null
 * when the browser's own function was left in place. With `pair: true`, a
 * queryLocalFonts() while the client has no key pairs first (so call it from
 * a click). A key that is not 32 hexadecimal digits, or no key, no kept
 * pairing and no `pair: true`, throws a TypeError in every browser.
 */
export function installLocalFontsPolyfill({ scope = globalThis, pair: pairFirst = false, ...options } = {}) {
  if (options.key !== undefined) {
    parseKey(options.key);
  } else if (!pairFirst && !storedPairing(options)) {
    throw new TypeError('installLocalFontsPolyfill needs a key, a kept pairing, or { pair: true }');
  }
  if (typeof scope.queryLocalFonts === 'function') return null;
  const client = new FontloopClient(options);
  Object.defineProperty(scope, 'queryLocalFonts', {
    configurable: true,
    writable: true,
    value: function queryLocalFonts(queryOptions) {
      // pair() opens its window before anything is awaited, within the click.
      if (pairFirst && !client.paired) return client.pair().then(() => client.queryLocalFonts(queryOptions));
      return client.queryLocalFonts(queryOptions);
    },
  });
  return client;
}

// Two lists of records compared as sets of faces; a face is its record as a
// whole, so a face described anew counts as one removed and one added.
function compareLists(before, after) {
  const identity = (record) => JSON.stringify(Object.keys(record).sort().map((name) => [name, record[name]]));
  const beforeIds = before.map(identity);
  const afterIds = after.map(identity);
  const beforeSet = new Set(beforeIds);
  const afterSet = new Set(afterIds);
  return {
    added: after.filter((_, i) => !beforeSet.has(afterIds[i])),
    removed: before.filter((_, i) => !afterSet.has(beforeIds[i])),
  };
}

// The kept list is shared by every answer; callers get their own copies.
function copyRecords(records) {
  return records.map((record) => ({ ...record }));
}

const CACHE_DATABASE = 'fontloop-client';
const CACHE_STORE = 'lists';

// The last list from the service, kept in the page's IndexedDB under the
// service's host and port and a fingerprint of the key: the first 16 bytes of
// the key's SHA-256, which tells keys apart without storing one. Any failure
// (no IndexedDB, a private window that refuses it, a full disk) reads as
// nothing kept and writes nothing, so the client falls back to the service.
class ListCache {
  constructor(factory, subtle, keyBytes, host) {
    this.#factory = factory;
    this.#owner = subtle.digest('SHA-256', keyBytes).then((digest) => `${host} ${toHex(new Uint8Array(digest).slice(0, 16))}`);
    this.#owner.catch(() => {});
  }

  #factory;
  #owner;

  // The list kept for this port, else the newest one for this host and key
  // (the port is not known before the first request).
  async read(port) {
    try {
      const owner = await this.#owner;
      const entries = await this.#run('readonly', (store) => store.index('owner').getAll(owner));
      entries.sort((a, b) => Number(b.port === port) - Number(a.port === port) || b.savedAt - a.savedAt);
      const records = entries[0]?.records;
      return Array.isArray(records) ? records : null;
    } catch {
      return null;
    }
  }

  async write(port, records) {
    try {
      const owner = await this.#owner;
      await this.#run('readwrite', (store) => store.put({ id: `${owner} ${port}`, owner, port, savedAt: Date.now(), records }));
    } catch {
      // Not kept: the next answer comes from the service.
    }
  }

  async #run(mode, operation) {
    const db = await new Promise((resolve, reject) => {
      const request = this.#factory.open(CACHE_DATABASE, 1);
      request.onupgradeneeded = () => {
        request.result.createObjectStore(CACHE_STORE, { keyPath: 'id' }).createIndex('owner', 'owner');
      };
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => reject(request.error);
    });
    try {
      return await new Promise((resolve, reject) => {
        const transaction = db.transaction(CACHE_STORE, mode);
        const request = operation(transaction.objectStore(CACHE_STORE));
        transaction.oncomplete = () => resolve(request.result);
        transaction.onerror = () => reject(transaction.error);
        transaction.onabort = () => reject(transaction.error);
      });
    } finally {
      db.close();
    }
  }
}
