#!/usr/bin/env python3
"""Makes a large font library from a corpus: COPIES copies of every file of
CORPUS under OUT/c1 .. OUT/cCOPIES, each a real file of its own (no links),
whose faces are renamed so that no copy's faces replace another's in a list.

  renamed_copies.py CORPUS OUT COPIES

Copy i shifts every ASCII letter of the family, full and PostScript names
(name IDs 1, 4, 6, 16 and 21, in every encoding the list reads) i places
along the alphabet, in place: a bijection, so faces that differ in the
corpus differ in every copy, and no two copies share a name. Every length
and offset stays as it was, so each copy is read as its original is, byte
for byte but for those letters.
"""
import os
import shutil
import struct
import sys

NAME_IDS = {1, 4, 6, 16, 21}
TWO_BYTE_PLATFORMS = {0, 3}  # Unicode and Windows: UTF-16BE code units
MAC_PLATFORM = 1


def shift(code, by):
    if 0x41 <= code <= 0x5A:
        return 0x41 + (code - 0x41 + by) % 26
    if 0x61 <= code <= 0x7A:
        return 0x61 + (code - 0x61 + by) % 26
    return code


def name_table_offsets(data):
    """The offsets of the `name` tables of every face of the file."""
    def face_name(at):
        if at + 12 > len(data):
            return None
        count = struct.unpack_from(">H", data, at + 4)[0]
        for k in range(count):
            rec = at + 12 + 16 * k
            if rec + 16 > len(data):
                return None
            tag, _, offset, length = struct.unpack_from(">4sIII", data, rec)
            if tag == b"name":
                return offset, length
        return None

    if data[:4] == b"ttcf":
        count = struct.unpack_from(">I", data, 8)[0]
        faces = [struct.unpack_from(">I", data, 12 + 4 * k)[0] for k in range(min(count, (len(data) - 12) // 4))]
    else:
        faces = [0]
    tables = {}
    for at in faces:
        found = face_name(at)
        if found:
            tables[found[0]] = found[1]
    return tables


def rename(data, by):
    for table, length in name_table_offsets(data).items():
        if table + 6 > len(data):
            continue
        _, count, strings = struct.unpack_from(">HHH", data, table)
        for k in range(count):
            rec = table + 6 + 12 * k
            if rec + 12 > table + length or rec + 12 > len(data):
                break
            platform, _, _, name_id, size, offset = struct.unpack_from(">HHHHHH", data, rec)
            if name_id not in NAME_IDS:
                continue
            at = table + strings + offset
            if at + size > len(data):
                continue
            if platform in TWO_BYTE_PLATFORMS:
                for p in range(at, at + size - 1, 2):
                    if data[p] == 0:
                        data[p + 1] = shift(data[p + 1], by)
            elif platform == MAC_PLATFORM:
                for p in range(at, at + size):
                    data[p] = shift(data[p], by)


def main():
    corpus, out, copies = sys.argv[1], sys.argv[2], int(sys.argv[3])
    if not 1 <= copies <= 25:
        sys.exit("renamed_copies: 1 to 25 copies (a shift of 26 is no shift)")
    files = sorted(f for f in os.listdir(corpus) if os.path.isfile(os.path.join(corpus, f)))
    for i in range(1, copies + 1):
        folder = os.path.join(out, f"c{i}")
        os.makedirs(folder, exist_ok=True)
        for f in files:
            with open(os.path.join(corpus, f), "rb") as src:
                data = bytearray(src.read())
            rename(data, i)
            with open(os.path.join(folder, f), "wb") as dst:
                dst.write(data)
            shutil.copystat(os.path.join(corpus, f), os.path.join(folder, f))


if __name__ == "__main__":
    main()
