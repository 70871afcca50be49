// Types of fontloop.js, the browser client of the fontloop service. The
// shapes are interfaces, so that a page (or a later version of the client)
// can add members by declaration merging. They name no type of the DOM
// library that Node.js lacks, so that they check in a browser project and
// in a Node.js one (with @types/node) alike.

/** The ports the service may listen on, in the order it tries them. */
export declare const PORTS: readonly number[];

/** The version text that "/font/version" answers. */
export declare const SERVICE_VERSION: string;

/**
 * What went wrong:
 *   'not-running'   no port of the service answered at all;
 *   'blocked'       the browser did not let the page reach 127.0.0.1: the user
 *                   refused it in the browser's prompt, or the browser lets no
 *                   HTTPS page reach local programs (Safari, WebKit), or the
 *                   page has no origin to pair (a file's, a sandbox's); the
 *                   message says which, in words a page can show;
 *   'refused'       the service answered but refused the request (wrong or
 *                   revoked key, clock more than 15 s off, no such font file ...);
 *   'bad-response'  the service answered 200 with a body that makes no sense;
 *   'not-paired'    the client has no key yet: pair() first;
 *   'denied'        the user denied the pairing, or closed its window;
 *   'popup-blocked' the browser opened no pairing window (call pair() from a click,
 *                   again when the browser's own question took long).
 */
export type FontloopErrorCode =
  | 'not-running' | 'refused' | 'blocked' | 'bad-response' | 'not-paired' | 'denied' | 'popup-blocked';

export interface FontloopErrorDetails {
  code: FontloopErrorCode;
  /** The service's own reason ("time wrong", "sign wrong" ...), when the page may read it. */
  serviceMessage?: string;
  /** The port that answered, when one did. */
  port?: number;
  /** The HTTP status of a refusal the page could read. */
  status?: number;
  cause?: unknown;
}

/** Every failure of the client rejects with one of these. */
export declare class FontloopError extends Error {
  constructor(message: string, details?: FontloopErrorDetails);
  readonly name: 'FontloopError';
  code: FontloopErrorCode;
  serviceMessage?: string;
  status?: number;
  port?: number;
}

/** An axis of a variable font, as the service sends it. */
export interface FontAxisRecord {
  /** The axis's four-letter tag: "wght", "wdth", "slnt", "ital", "opsz", or a font's own. */
  Tag: string;
  Min: number;
  Default: number;
  Max: number;
  /** The axis's name in the font ("Weight"), "" when it has none. */
  Name: string;
  /** Set on an axis the font asks applications not to show. */
  Hidden?: true;
}

/**
 * One face as the service lists it: one object of the "/font/list" array,
 * or of "/font/faces", which adds the fields marked so (absent from an older
 * service's records) and a record for each named instance of a variable face.
 */
export interface FontRecord {
  PostScript: string;
  FileName: string;
  FontName: string;
  FamilyName: string;
  /** The width class: 5 is normal, lower is narrower, higher wider. */
  Stretch: number;
  /** 400 is regular, 700 bold. */
  Weight: number;
  /** 0 upright, 1 italic, 2 oblique. */
  Slant: number;
  Style: string;
  /** The font file's full path on the user's machine. */
  Path: string;
  /** ("/font/faces") The face's index in its file: 0, or the n-th face of a collection. */
  Index?: number;
  /** ("/font/faces") Null for a face itself; for a named instance, its place among the font's instances. */
  Instance?: number | null;
  /** ("/font/faces") The face's or instance's subfamily name ("Bold", "Display SemiBold"), "" when absent. */
  Subfamily?: string;
  /** ("/font/faces") The font's axes, in the font's order; [] for a face that is not variable. */
  Axes?: FontAxisRecord[];
  /** ("/font/faces") Where the record sits on each axis: an instance's coordinates, a face's defaults. */
  Coordinates?: Record<string, number>;
  /** ("/font/faces") The family name in each language the font gives it, by BCP 47 tag ("en", "ja"). */
  FamilyNames?: Record<string, string>;
}

/** An axis of a variable face. */
export interface FontAxis {
  readonly tag: string;
  readonly min: number;
  readonly default: number;
  readonly max: number;
  /** The axis's name in the font, "" when it has none. */
  readonly name: string;
  /** Whether the font asks applications not to show the axis. */
  readonly hidden: boolean;
}

/** A face as the browser's window.queryLocalFonts() gives it (its FontData). */
export interface LocalFontData {
  readonly postscriptName: string;
  readonly fullName: string;
  readonly family: string;
  readonly style: string;
  blob(): Promise<Blob>;
}

/** A face in the shape of the browser's FontData (Local Font Access API). */
export interface FontloopFontData extends LocalFontData {
  readonly postscriptName: string;
  /** Family and style joined by one space, or the family alone for "Regular". */
  readonly fullName: string;
  readonly family: string;
  /**
   * The style made from the face's width, weight and slant ("Bold",
   * "Condensed Bold Oblique", "Regular"); see styleName(). Not the record's
   * Style, which the service may have made from the PostScript name.
   */
  readonly style: string;
  /** The service's own record of the face, as served. */
  readonly record: FontRecord;
  /**
   * The font's axes; [] for a face that is not variable, and for every face
   * from a service without the list of instances.
   */
  readonly axes: readonly FontAxis[];
  /**
   * Where this face sits on each axis, by tag: a named instance's
   * coordinates, the defaults for a face itself; {} without axes.
   */
  readonly coordinates: Readonly<Record<string, number>>;
  /**
   * The CSS font-variation-settings of the coordinates ('"wght" 700,
   * "slnt" 0'; 'normal' without axes): set on an element, it draws exactly
   * this face's coordinates, whatever the element's font-weight.
   */
  readonly variationSettings: string;
  /**
   * The whole font file (for a collection: the whole collection), typed with
   * the service's Content-Type. The faces of one file share one download
   * and one Blob.
   */
  blob(): Promise<Blob>;
  /**
   * This face alone as the bytes of a font of its own: for a face of a
   * collection, its own tables in a new font file (a FontFace made from the
   * whole collection shows the collection's first face); for any other
   * face, the whole file.
   */
  faceData(): Promise<ArrayBuffer>;
  /**
   * A FontFace of this face alone (made from faceData()), under
   * `familyName` (the face's fullName unless given); load() it, then add it
   * to document.fonts. Needs a browser's FontFace. For a variable face, its
   * descriptors are variationDescriptors() of the face (a named instance
   * draws at its coordinates; the face itself spans its weight and width
   * axes), under those given here.
   */
  fontFace(familyName?: string, descriptors?: FontFaceDescriptorsLike): Promise<FontFaceOfThisPlatform>;
}

/** The descriptors of a FontFace, as the browser's constructor takes them. */
export interface FontFaceDescriptorsLike {
  style?: string;
  weight?: string;
  stretch?: string;
  unicodeRange?: string;
  featureSettings?: string;
  /** CSS font-variation-settings for the face ('"opsz" 32'). */
  variationSettings?: string;
  display?: string;
}

/** What variationDescriptors() reads of a face. */
export interface FaceVariation {
  readonly axes?: readonly Pick<FontAxis, 'tag' | 'min' | 'max'>[];
  readonly coordinates?: Readonly<Record<string, number>>;
  /** A named instance's place among the font's instances; null (or absent) for a face itself. */
  readonly instance?: number | null;
}

/** The browser's FontFace where the DOM library declares it, else unknown. */
export type FontFaceOfThisPlatform = typeof globalThis extends { FontFace: { prototype: infer F } } ? F : unknown;

export interface ListFontsOptions {
  /** Wait for the service's list instead of answering from the kept one. */
  fresh?: boolean;
}

export interface QueryLocalFontsOptions extends ListFontsOptions {
  /** Only the faces with these PostScript names. */
  postscriptNames?: readonly string[];
}

/**
 * Fired by a client ("fontschange") when a list from the service differs from
 * the one it knew. A face is the same face when the service describes it
 * alike in every field; a face described anew is in both lists.
 */
export declare class FontsChangeEvent extends Event {
  constructor(type: string, init?: { added?: FontloopFontData[]; removed?: FontloopFontData[] });
  /** The faces that are new, sorted like queryLocalFonts(). */
  readonly added: FontloopFontData[];
  /** The faces that are gone. */
  readonly removed: FontloopFontData[];
}

/** Fired by a client ("refreshfailed") when a background refresh failed. */
export interface RefreshFailedEvent extends Event {
  readonly error: FontloopError;
}

export interface FontloopClientEventMap {
  fontschange: FontsChangeEvent;
  refreshfailed: RefreshFailedEvent;
}

/** A fetch function: globalThis.fetch, or one that behaves the same. */
export type FetchLike = (input: string, init?: RequestInit) => Promise<Response>;

/** Bytes as WebCrypto takes them. */
export type BufferSourceLike = ArrayBuffer | ArrayBufferView;

/**
 * What the client needs of WebCrypto's SubtleCrypto: HMAC-SHA256 and SHA-256.
 * The browser's crypto.subtle and Node.js's webcrypto.subtle both have it.
 */
export interface SubtleCryptoLike {
  importKey(
    format: 'raw',
    keyData: BufferSourceLike,
    algorithm: { name: 'HMAC'; hash: 'SHA-256' },
    extractable: boolean,
    keyUsages: ['sign'],
  ): Promise<object>;
  sign(algorithm: 'HMAC', key: object, data: BufferSourceLike): Promise<ArrayBuffer>;
  digest(algorithm: 'SHA-256', data: BufferSourceLike): Promise<ArrayBuffer>;
}

/**
 * What the client needs of WebCrypto: the browser's crypto, Node.js's
 * globalThis.crypto (Node.js 19 and later) or webcrypto from "node:crypto".
 */
export interface CryptoLike {
  readonly subtle: SubtleCryptoLike;
  // The client passes a Uint8Array; any view is declared, since Node.js
  // declares it for typed arrays over a non-shared buffer alone.
  getRandomValues(array: ArrayBufferView): unknown;
}

/** What the client needs of IndexedDB: the browser's indexedDB, or one that behaves the same. */
export interface IndexedDBLike {
  open(name: string, version?: number): object;
}

// The listener and option types of EventTarget as the environment declares
// them: the DOM library's, or Node.js's without it.
type EventTargetListener = Parameters<EventTarget['addEventListener']>[1];
type AddListenerOptions = Parameters<EventTarget['addEventListener']>[2];
type RemoveListenerOptions = Parameters<EventTarget['removeEventListener']>[2];

/** Where a pairing is kept: the browser's localStorage, or one that behaves the same. */
export interface StorageLike {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
  removeItem(key: string): void;
}

/** What pair() gives, and keeps: the port the service answered on and this origin's own key. */
export interface Pairing {
  port: number;
  /** 32 hexadecimal digits. */
  key: string;
}

/**
 * The page's window, as the client reads it: its location, the browser's
 * permission to reach 127.0.0.1, and (for pair()) the window it opens the
 * pairing window from.
 */
export interface PairingWindowLike {
  open(url: string, target: string, features: string): unknown;
  readonly location: { readonly origin: string; readonly hostname?: string; readonly protocol?: string };
  readonly navigator?: {
    readonly permissions?: { query(descriptor: { name: string }): Promise<unknown> };
    readonly userActivation?: { readonly isActive: boolean };
    readonly vendor?: string;
  };
  addEventListener(type: 'message', listener: (event: { source: unknown; origin: string; data: unknown }) => void): void;
  removeEventListener(type: 'message', listener: (event: { source: unknown; origin: string; data: unknown }) => void): void;
}

export interface PairOptions {
  /** The service's host; 127.0.0.1 unless given. */
  host?: string;
  /** The ports to try, in order; PORTS unless given. */
  ports?: readonly number[];
  /** globalThis.fetch unless given. */
  fetch?: FetchLike;
  /**
   * How long one probe of a port may take, in milliseconds (5000), while the
   * browser is not asking the user; while it asks, there is no limit.
   */
  timeoutMs?: number;
  /** Where to keep the pairing; globalThis.localStorage unless given. */
  storage?: StorageLike | null;
  /** Ends the wait: the pairing window closes and pair() rejects with the signal's reason. */
  signal?: AbortSignal;
  /** The page's window; globalThis.window unless given. */
  window?: PairingWindowLike;
}

/**
 * Pairs this page's origin with the service: opens the service's pairing
 * window (call it from a click), and resolves once the user allowed it,
 * after keeping the pairing in `storage`. Where the browser first asks the
 * user whether the page may reach this computer's programs, the window
 * opens only once that is answered, so that it never covers the browser's
 * prompt. Goes to this user's own service, past other users'. Rejects with
 * a FontloopError: 'denied', 'popup-blocked', 'not-running' or 'blocked'
 * (also for a page of a file or a sandbox, which has no origin to pair).
 */
export declare function pair(options?: PairOptions): Promise<Pairing>;

/** The pairing this page keeps for the service on `host`, or null. */
export declare function storedPairing(options?: { host?: string; storage?: StorageLike | null }): Pairing | null;

/** Drops the pairing this page keeps; the next pair() asks the user again. */
export declare function forgetPairing(options?: { storage?: StorageLike | null }): void;

export interface FontloopClientOptions {
  /**
   * A key: the one the service was started with, or an origin's own, 32
   * hexadecimal digits. Without it, the client uses the key that pair() kept
   * for this page, if any, and rejects with 'not-paired' until it has one.
   */
  key?: string;
  /** The service's host; 127.0.0.1 unless given. */
  host?: string;
  /** The ports to try, in order; PORTS unless given. */
  ports?: readonly number[];
  /** WebCrypto; globalThis.crypto unless given. */
  crypto?: CryptoLike;
  /** globalThis.fetch unless given. */
  fetch?: FetchLike;
  /** The clock in milliseconds since the epoch; Date.now unless given. */
  now?: () => number;
  /**
   * How long one probe of a port may take, in milliseconds (5000), while the
   * browser is not asking the user; while it asks, there is no limit.
   */
  timeoutMs?: number;
  /** Keep the last list in IndexedDB and answer from it (true). */
  cache?: boolean;
  /** The IndexedDB to keep it in; globalThis.indexedDB unless given. */
  indexedDB?: IndexedDBLike;
  /** Where pair() keeps the pairing; globalThis.localStorage unless given. */
  storage?: StorageLike | null;
  /**
   * How many bytes of font files blob() keeps for later calls, the files
   * used longest ago dropped first (64 MiB); a download under way is shared
   * by every face of its file, whatever its size.
   */
  fileCacheBytes?: number;
  /** The page's window; globalThis.window unless given. */
  window?: PairingWindowLike;
}

export declare class FontloopClient extends EventTarget {
  /** Throws a TypeError for a key that is not 32 hexadecimal digits, or without WebCrypto. */
  constructor(options?: FontloopClientOptions);

  /** The port that answered "/font/version", or null before the first request. */
  readonly port: number | null;

  /** Whether the client has a key: given, kept from an earlier pair(), or paired now. */
  readonly paired: boolean;

  /**
   * Pairs this page with the service (see pair(); call it from a click) and
   * signs every later request with the page's own key. A kept key that the
   * service refuses (revoked) is dropped, and the client is unpaired again.
   */
  pair(options?: Pick<PairOptions, 'signal' | 'window'>): Promise<Pairing>;

  /** The background refresh under way: settles (never rejects) once its events are fired; null when none is. */
  readonly refreshing: Promise<void> | null;

  addEventListener<K extends keyof FontloopClientEventMap>(
    type: K,
    listener: (this: FontloopClient, event: FontloopClientEventMap[K]) => unknown,
    options?: AddListenerOptions,
  ): void;
  addEventListener(type: string, listener: EventTargetListener, options?: AddListenerOptions): void;
  removeEventListener<K extends keyof FontloopClientEventMap>(
    type: K,
    listener: (this: FontloopClient, event: FontloopClientEventMap[K]) => unknown,
    options?: RemoveListenerOptions,
  ): void;
  removeEventListener(type: string, listener: EventTargetListener, options?: RemoveListenerOptions): void;

  /** The signed URL of a request: the path, the extra parameters, then t, r and s. */
  signedUrl(port: number, path: string, params?: Record<string, string | number>): Promise<string>;

  /** The service's version text, e.g. "v1.0.2". */
  version(): Promise<string>;

  /**
   * Every face the service knows, as the service's records (the faces
   * themselves, not their named instances): the kept list at once, then a
   * refresh in the background, unless `fresh` or none is kept.
   */
  listFonts(options?: ListFontsOptions): Promise<FontRecord[]>;

  /** The bytes of one font file, asked for by name or full path. */
  fontFile(fileNameOrPath: string): Promise<Blob>;

  /**
   * The installed faces, sorted by PostScript name, like window.queryLocalFonts(), each named
   * instance of a variable face a face of its own (where the service lists them); kept as
   * listFonts() keeps them.
   */
  queryLocalFonts(options?: QueryLocalFontsOptions): Promise<FontloopFontData[]>;
}

/**
 * The 16 bytes of a key of 32 hexadecimal digits, white space around it
 * (a key file's line end) left out; throws a TypeError for anything else.
 */
export declare function parseKey(hex: string): Uint8Array;

/**
 * One face of a font file as a font of its own: for a collection ("ttcf"),
 * a new font of the tables of the face at `index` when it is given, else of
 * the face whose name table gives `postscriptName`; any other file as it
 * is. Null when the collection has no such face, or its tables lie beyond
 * the file.
 */
export declare function collectionFace(
  bytes: ArrayBuffer | ArrayBufferView, postscriptName: string, index?: number): ArrayBuffer | null;

/**
 * The FontFace descriptors of a variable face. A named instance: its wght as
 * `weight`, its wdth as `stretch` (percent), its ital (1: "italic") or else
 * slnt ("oblique 10deg" for slnt -10) as `style`, single values, and its
 * other axes in `variationSettings`. The face itself: the ranges of wght
 * and wdth ("100 900"), so that CSS font-weight and font-stretch move them.
 * {} for a face without axes.
 */
export declare function variationDescriptors(face: FaceVariation): FontFaceDescriptorsLike;

/** The CSS font-variation-settings of coordinates by axis tag: '"wght" 700, "slnt" -10', or 'normal' for none. */
export declare function variationSettings(coordinates: Readonly<Record<string, number>>): string;

/** Lower-case hexadecimal, two digits per byte. */
export declare function toHex(bytes: ArrayBuffer | ArrayLike<number>): string;

/** The text the service signs: the decoded path, t in decimal, then r as sent. */
export declare function signedMessage(path: string, t: number, r: string): string;

/** HMAC-SHA256 of the message's UTF-8 bytes under the key, as 64 lower-case hex digits. */
export declare function signMessage(subtle: SubtleCryptoLike, keyBytes: Uint8Array, message: string): Promise<string>;

/** "Family Style", or the family alone for a "Regular" face. */
export declare function fullNameOf(family: string, style?: string | null): string;

/**
 * The style name of a width class, weight and slant, by the service's style
 * rule: the width's word unless it is 5 (normal), the weight's unless it is
 * 400, the slant's unless it is 0 (upright), in that order, one space
 * between; "Regular" when none is left. ("Bold", "Condensed Bold Oblique",
 * "SemiBold Italic".) A value beyond the rule's ranges (widths 0 to 9,
 * weights 0 to 1000, slants 0 to 2) counts as the nearest one in them (a
 * weight of 1200 as 1000, "ExtraBlack"); the service's blank words (width 0,
 * weights below 100) give no word here. A value that is not a finite number
 * counts as normal.
 */
export declare function styleName(stretch: number, weight: number, slant: number): string;

export interface LocalFontsPolyfillOptions extends FontloopClientOptions {
  /** Where to define queryLocalFonts; globalThis unless given. */
  scope?: object;
  /** Pair on the first queryLocalFonts() while the client has no key (call it from a click). */
  pair?: boolean;
}

/**
 * Defines window.queryLocalFonts, answered by a FontloopClient made with these
 * options, where the browser has no such function. Gives that client, for its
 * events, or null when the browser's own function was left in place. Throws a
 * TypeError for a key that is not 32 hexadecimal digits, or for no key, no
 * kept pairing and no `pair: true`, in every browser.
 */
export declare function installLocalFontsPolyfill(options?: LocalFontsPolyfillOptions): FontloopClient | null;

declare global {
  interface Window {
    /**
     * The browser's own (Chromium), or where it has none, the one that
     * installLocalFontsPolyfill() defines: present once that has run.
     */
    queryLocalFonts(options?: { postscriptNames?: readonly string[] }): Promise<LocalFontData[]>;
  }
}
