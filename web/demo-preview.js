// What the demo page previews in each face: a sample in the face's own
// script where its family name tells the script, else, for a font without
// Latin letters, characters the font itself maps; else the page's text.

// Family-name words and a sample in the script they name. The first match
// wins, so the narrower names come first (Nastaliq before Arabic, CJK's
// language before CJK).
const SCRIPT_SAMPLES = [
  [/\b(nastaliq|urdu)\b/i, 'اردو نستعلیق ۱۲۳'],
  [/\b(arabic|naskh|kufi)\b/i, 'أبجد هوز حطي كلمن ١٢٣'],
  [/\bhebrew\b/i, 'עברית אבגד'],
  [/\b(cjk|han)\s*(jp|japanese)\b|\bjapanese\b|\bjp\b/i, 'いろはにほへと 日本語'],
  [/\b(cjk|han)\s*(kr|korean)\b|\bkorean\b|\bkr\b|\bhangul\b/i, '다람쥐 헌 쳇바퀴 한국어'],
  [/\b(cjk|han)\s*(sc|simplified)\b|\bsc\b/i, '简体中文 汉字'],
  [/\b(cjk|han)\s*(tc|hk|traditional)\b|\b(tc|hk)\b/i, '繁體中文 漢字'],
  [/\bcjk\b/i, '漢字 かな 한글'],
  [/\bdevanagari\b/i, 'देवनागरी नमस्ते'],
  [/\bbengali\b/i, 'বাংলা লিপি'],
  [/\bgurmukhi\b/i, 'ਗੁਰਮੁਖੀ'],
  [/\bgujarati\b/i, 'ગુજરાતી'],
  [/\btamil\b/i, 'தமிழ்'],
  [/\btelugu\b/i, 'తెలుగు'],
  [/\bkannada\b/i, 'ಕನ್ನಡ'],
  [/\bmalayalam\b/i, 'മലയാളം'],
  [/\bsinhala\b/i, 'සිංහල'],
  [/\bthai\b/i, 'ภาษาไทย'],
  [/\blao\b/i, 'ພາສາລາວ'],
  [/\bkhmer\b/i, 'ភាសាខ្មែរ'],
  [/\bmyanmar\b/i, 'မြန်မာဘာသာ'],
  [/\btibetan\b/i, 'བོད་ཡིག'],
  [/\bgeorgian\b/i, 'ქართული'],
  [/\barmenian\b/i, 'Հայերեն'],
  [/\bethiopic\b/i, 'ግዕዝ'],
  [/\bemoji\b/i, '😀 🎉 🌍 🦊'],
];

/**
 * The order of a family's faces: narrow to wide, light to heavy, upright to
 * slanted, then by PostScript name.
 */
export function compareFaces(a, b) {
  return a.record.Stretch - b.record.Stretch || a.record.Weight - b.record.Weight ||
    a.record.Slant - b.record.Slant ||
    (a.postscriptName < b.postscriptName ? -1 : a.postscriptName > b.postscriptName ? 1 : 0);
}

/** The sample for a family whose name tells its script, or null. */
export function scriptSample(family) {
  for (const [pattern, sample] of SCRIPT_SAMPLES) if (pattern.test(family)) return sample;
  return null;
}

const LATIN = 'abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ';

/**
 * What a font file maps: whether it has the Latin letters, and up to
 * `count` characters it maps, letters first, else symbols and digits. For a
 * collection, its first face: the one a FontFace made from the file shows.
 * Gives null for bytes it cannot read.
 */
export function fontCharacters(buffer, count = 18) {
  const ranges = cmapRanges(new DataView(buffer));
  if (!ranges) return null;
  const covered = (cp) => ranges.some(([start, end]) => cp >= start && cp <= end);
  const latin = [...LATIN].every((c) => covered(c.codePointAt(0)));
  const letters = [];
  const others = [];
  // A bounded look: a font that maps a million symbols is not read through.
  let looked = 0;
  for (const [start, end] of ranges) {
    for (let cp = Math.max(start, 0x21); cp <= end && letters.length < count && looked++ < 50000; cp++) {
      if ((cp >= 0xd800 && cp <= 0xf8ff) || cp >= 0xf0000) continue; // surrogates, private use
      const c = String.fromCodePoint(cp);
      if (/\p{L}/u.test(c)) letters.push(c);
      else if (others.length < count && /[\p{S}\p{N}]/u.test(c) && cp > 0x7f) others.push(c);
    }
  }
  const picked = letters.length ? letters : others;
  return { latin, sample: picked.length ? picked.join('') : null };
}

// The code point ranges of the font's Unicode cmap subtable (format 4 or 12),
// glyph 0 ranges included; null when there is none or the bytes are short.
function cmapRanges(view) {
  try {
    let base = 0;
    if (view.getUint32(0) === 0x74746366) base = view.getUint32(12); // 'ttcf': the first face
    const numTables = view.getUint16(base + 4);
    let cmap = -1;
    for (let i = 0; i < numTables; i++) {
      const record = base + 12 + 16 * i;
      if (view.getUint32(record) === 0x636d6170) cmap = view.getUint32(record + 8); // 'cmap'
    }
    if (cmap < 0) return null;
    let best = null;
    const subtables = view.getUint16(cmap + 2);
    for (let i = 0; i < subtables; i++) {
      const platform = view.getUint16(cmap + 4 + 8 * i);
      const encoding = view.getUint16(cmap + 6 + 8 * i);
      const offset = cmap + view.getUint32(cmap + 8 + 8 * i);
      const format = view.getUint16(offset);
      const unicode = platform === 0 || (platform === 3 && (encoding === 1 || encoding === 10));
      if (!unicode || (format !== 4 && format !== 12)) continue;
      if (!best || format === 12) best = { format, offset };
    }
    if (!best) return null;
    const ranges = [];
    if (best.format === 12) {
      const groups = view.getUint32(best.offset + 12);
      for (let i = 0; i < groups; i++) {
        const group = best.offset + 16 + 12 * i;
        ranges.push([view.getUint32(group), view.getUint32(group + 4)]);
      }
    } else {
      const segments = view.getUint16(best.offset + 6) / 2;
      const ends = best.offset + 14;
      const starts = ends + 2 * segments + 2;
      for (let i = 0; i < segments; i++) {
        const start = view.getUint16(starts + 2 * i);
        const end = view.getUint16(ends + 2 * i);
        if (start !== 0xffff) ranges.push([start, end]);
      }
    }
    return ranges;
  } catch {
    return null; // a read past the end: not a font this can read
  }
}

/**
 * The preview of a face: the page's own text when the reader typed one, else
 * the script's sample, else the font's own characters when it has no Latin
 * letters, else the page's text. `characters` is what fontCharacters() gave,
 * or null before the font is read.
 */
export function previewText({ family, pageText, typed, characters }) {
  if (typed) return pageText;
  const sample = scriptSample(family);
  if (sample) return sample;
  if (characters && !characters.latin && characters.sample) return characters.sample;
  return pageText;
}
