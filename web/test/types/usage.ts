// A page's use of the client, written as its authors would, through the
// package's name. tsc checks it against fontloop.d.ts; it is never run.
import {
  FontloopClient,
  FontloopError,
  FontsChangeEvent,
  PORTS,
  collectionFace,
  SERVICE_VERSION,
  forgetPairing,
  fullNameOf,
  installLocalFontsPolyfill,
  pair,
  parseKey,
  signMessage,
  signedMessage,
  storedPairing,
  toHex,
  variationDescriptors,
  variationSettings,
  type FontAxis,
  type FontAxisRecord,
  type FontRecord,
  type FontloopClientOptions,
  type FontloopErrorCode,
  type FontloopFontData,
  type LocalFontData,
  type Pairing,
  styleName,
} from 'fontloop-client';

const options: FontloopClientOptions = { key: '000102030405060708090a0b0c0d0e0f', ports: PORTS, timeoutMs: 2000 };
const fontloop = new FontloopClient(options);

export async function loadFace(postscriptName: string): Promise<FontFace | null> {
  const faces: FontloopFontData[] = await fontloop.queryLocalFonts({ postscriptNames: [postscriptName] });
  const face = faces[0];
  if (face === undefined) return null;
  const record: FontRecord = face.record;
  const bytes = await (await face.blob()).arrayBuffer();
  const font = new FontFace(face.fullName, bytes, { weight: String(record.Weight), style: face.style });
  document.fonts.add(await font.load());
  return font;
}

// One face of a collection as a font of its own, as a FontFace or as bytes.
export async function loadCollectionFace(face: FontloopFontData): Promise<number> {
  const font: FontFace = await face.fontFace('Picked', { weight: '700' });
  document.fonts.add(await font.load());
  const own: ArrayBuffer = await face.faceData();
  const again: ArrayBuffer | null = collectionFace(new Uint8Array(own), face.postscriptName);
  return again?.byteLength ?? 0;
}

// A named instance of a variable face: its axes, its coordinates, the
// descriptors that draw it, and the record's own fields where served.
export function describeAxes(face: FontloopFontData): string {
  const axes: readonly FontAxis[] = face.axes;
  const weight: number | undefined = face.coordinates['wght'];
  const descriptors = variationDescriptors({ axes, coordinates: face.coordinates, instance: face.record.Instance ?? null });
  const wire: FontAxisRecord[] = face.record.Axes ?? [];
  const index: number = face.record.Index ?? 0;
  const names: Record<string, string> = face.record.FamilyNames ?? {};
  return [axes.map((axis) => `${axis.tag} ${axis.min}..${axis.max}${axis.hidden ? ' (hidden)' : ''}`).join(', '),
    String(weight), descriptors.weight ?? '', descriptors.variationSettings ?? '', face.variationSettings,
    variationSettings({ wght: 700 }), String(wire.length), String(index), names['en'] ?? '', face.record.Subfamily ?? ''].join('; ');
}

export async function describe(): Promise<string> {
  try {
    const version: string = await fontloop.version();
    const port: number | null = fontloop.port;
    const records: FontRecord[] = await fontloop.listFonts();
    const families = new Set(records.map((r) => r.FamilyName));
    const first = records[0];
    const file: Blob | null = first ? await fontloop.fontFile(first.Path) : null;
    return `${version} (${SERVICE_VERSION} expected) on ${port}: ${families.size} families, ${file?.size ?? 0} bytes`;
  } catch (error) {
    if (!(error instanceof FontloopError)) throw error;
    return explain(error.code, error.serviceMessage, error.port);
  }
}

function explain(code: FontloopErrorCode, reason: string | undefined, port: number | undefined): string {
  switch (code) {
    case 'not-running':
      return 'start fontloop';
    case 'blocked':
      return 'allow this page to reach local devices';
    case 'refused':
      return `refused on ${port ?? '?'}: ${reason ?? 'reason hidden'}`;
    case 'bad-response':
      return 'not a fontloop service';
    case 'not-paired':
      return 'click Connect';
    case 'denied':
      return 'not allowed';
    case 'popup-blocked':
      return 'connect from a click';
    default: {
      const unhandled: never = code;
      return unhandled;
    }
  }
}

export async function signByHand(): Promise<string> {
  const key: Uint8Array = parseKey('000102030405060708090a0b0c0d0e0f');
  const message = signedMessage('/font/list', Math.floor(Date.now() / 1000), toHex([1, 2, 3]));
  const url: string = await fontloop.signedUrl(PORTS[0] ?? 31248, '/font/file', { fn: 'DejaVuSans.ttf' });
  const style: string = styleName(3, 700, 2);
  return `${url} ${await signMessage(crypto.subtle, key, message)} ${fullNameOf('DejaVu Sans', style)}`;
}

export const custom = new FontloopClient({
  key: '000102030405060708090a0b0c0d0e0f',
  host: '127.0.0.1',
  crypto: globalThis.crypto,
  fetch: (input, init) => globalThis.fetch(input, init),
  now: () => Date.now() - 1000,
});

export const thrown = new FontloopError('refused', { code: 'refused', serviceMessage: 'sign wrong', port: 31248 });

// Misuse that the declarations refuse.
export function misuse(): void {
  // @ts-expect-error a key is text
  new FontloopClient({ key: 42 });
  // @ts-expect-error ports are numbers
  new FontloopClient({ key: '000102030405060708090a0b0c0d0e0f', ports: ['31248'] });
  // @ts-expect-error the port is the client's to set
  fontloop.port = 31248;
  // @ts-expect-error no such error code
  new FontloopError('x', { code: 'timeout' });
  // @ts-expect-error fresh is a yes or no
  void fontloop.listFonts({ fresh: 'yes' });
  // @ts-expect-error pairing is a yes or no
  installLocalFontsPolyfill({ pair: 'on first query' });
  // @ts-expect-error a pairing's key is text
  const wrong: Pairing = { port: 31248, key: 1 };
  void wrong;
  // @ts-expect-error a face's record is read-only
  void fontloop.queryLocalFonts().then((faces) => (faces[0]!.record = {} as FontRecord));
}

// A page written for the browser's Local Font Access API: the package
// declares window.queryLocalFonts, which the polyfill supplies where the
// browser has none.
export async function pageForTheBrowserApi(): Promise<number> {
  const client: FontloopClient | null = installLocalFontsPolyfill({ key: '000102030405060708090a0b0c0d0e0f', timeoutMs: 2000 });
  client?.addEventListener('fontschange', (event: FontsChangeEvent) => {
    const added: FontloopFontData[] = event.added;
    console.log(added.map((face) => face.fullName), event.removed.length);
  });
  client?.addEventListener('refreshfailed', (event) => console.log(event.error.code));
  const fonts: LocalFontData[] = await window.queryLocalFonts({ postscriptNames: ['DejaVuSans-Bold'] });
  const first = fonts[0];
  return first ? (await first.blob()).size : 0;
}

export async function keptAndFresh(): Promise<number> {
  const kept: FontRecord[] = await fontloop.listFonts();
  const fresh: FontloopFontData[] = await fontloop.queryLocalFonts({ fresh: true, postscriptNames: ['DejaVuSans'] });
  await fontloop.refreshing;
  return kept.length + fresh.length + (new FontloopClient({ key: '000102030405060708090a0b0c0d0e0f', cache: false }).port ?? 0);
}

// A page of its own origin: no key in the code; one click pairs it, later
// visits use the kept key.
export async function connectOnClick(button: { addEventListener(type: 'click', listener: () => void): void }): Promise<void> {
  const client = new FontloopClient();
  const kept: Pairing | null = storedPairing();
  if (!client.paired && kept === null) {
    button.addEventListener('click', () => {
      void client.pair().then(({ port, key }: Pairing) => `${port} ${key.length}`);
    });
  }
  const direct: Promise<Pairing> = pair({ timeoutMs: 2000, storage: null });
  void direct.catch((error: unknown) => error instanceof FontloopError && error.code === 'denied');
  forgetPairing();
  installLocalFontsPolyfill({ pair: true });
}
