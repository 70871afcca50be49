// Builds a font collection (".ttc") from whole fonts, for the tests: the
// "ttcf" header, then each font's table records pointing at its own tables,
// which follow, each on a 4-byte boundary.
export function makeCollection(fonts) {
  const views = fonts.map((font) => new DataView(font.buffer, font.byteOffset, font.byteLength));
  const counts = views.map((view) => view.getUint16(4));
  let size = 12 + 4 * fonts.length;
  const headers = counts.map((count) => {
    const at = size;
    size += 12 + 16 * count;
    return at;
  });
  const tables = views.map((view, i) => Array.from({ length: counts[i] }, (_, n) => {
    const length = view.getUint32(12 + 16 * n + 12);
    const at = size;
    size += (length + 3) & ~3;
    return { at, from: view.getUint32(12 + 16 * n + 8), length };
  }));
  const out = new Uint8Array(size);
  const view = new DataView(out.buffer);
  out.set([0x74, 0x74, 0x63, 0x66, 0, 1, 0, 0]);
  view.setUint32(8, fonts.length);
  fonts.forEach((font, i) => {
    view.setUint32(12 + 4 * i, headers[i]);
    out.set(font.subarray(0, 12 + 16 * counts[i]), headers[i]);
    tables[i].forEach(({ at, from, length }, n) => {
      view.setUint32(headers[i] + 12 + 16 * n + 8, at);
      out.set(font.subarray(from, from + length), at);
    });
  });
  return out;
}
