// The font file reader: every face of one font file, read through the font
// engine, filed as records by family and PostScript name.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/error.h"
#include "base/file.h"
#include "fonts/fontlib.h"

namespace fontloop {

// Family name -> PostScript name -> the face's record. Keys are the engine's
// bytes, compared byte for byte; the empty text is a valid key. Neither level
// keeps an order.
using FontFamilyMap = std::unordered_map<std::string, std::unordered_map<std::string, FontInfoBk>>;

// The records one file leaves, as filing its faces in face order leaves
// them: one per family and PostScript name, in the order each pair first
// came, holding the record filed last under it.
using FaceRecords = std::vector<FontInfoBk>;

// What a read gives of each face: its record alone (what the list needs), or
// its record and its details (FontFaceDetails: axes, named instances, names).
enum class FaceDetail { kRecord, kDetails };

// Files `faces` into `map` in their order, each replacing a record with the
// same family and PostScript name: what reading their file into `map` does.
void FileRecords(FaceRecords&& faces, FontFamilyMap& map);

// Opens the font file at `path` with the font engine, which reads from it
// only the ranges that describe its faces (a few kilobytes of a font of
// megabytes), and files one record per face into `map`, replacing a record
// with the same family and PostScript name. On failure the faces filed
// before it stay in the map. A failure to read, or to get memory, is the
// error of that kind (kIo, kResources, ...) for the caller to act on; bytes
// that are no font, or a face that is not listed, are kInvalid. A file that
// shrinks after it was opened (while it is read, or before) fails with kIo;
// one that grows is read as far as its size when it was opened.
Status SkFontType(const std::string& path, FontFamilyMap& map);

// The same for the file at `path` already opened as `file` (the list opens
// each file where it checks whether it may be read).
Status SkFontType(const File& file, const std::string& path, FontFamilyMap& map);

// What the read of one file found, for a caller that asks.
struct ReadNotes {
  // Whether the file's first block was in the system's memory before the
  // read: a list that finds its files there needs no advice to fetch them.
  bool began_in_memory = false;
};

// The same into a file's own records: on failure, those of the faces before
// it are kept. With `notes`, the first block is read only if it is in
// memory, and then as usual, and `notes` says which it was.
Status SkFontType(const File& file, const std::string& path, FaceRecords& faces,
                  FaceDetail detail = FaceDetail::kRecord, ReadNotes* notes = nullptr);

// The same for a file's bytes in memory, `bytes`, the whole file read from
// `path`. The engine reads the bytes in place; they stay untouched until it
// returns.
Status SkFontBytes(std::span<const std::uint8_t> bytes, const std::string& path, FontFamilyMap& map);
Status SkFontBytes(std::span<const std::uint8_t> bytes, const std::string& path, FaceRecords& faces,
                   FaceDetail detail = FaceDetail::kRecord);

}  // namespace fontloop
