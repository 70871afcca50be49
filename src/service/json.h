// The JSON of the font list, its texts written by AppendJsonString.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "fonts/fontlib.h"

namespace fontloop {

// The array of records: nine members each, in FontInfo's order, no white space.
std::string EncodeFontList(const std::vector<const FontInfo*>& records);

// The array of faces: for each record, its nine members as EncodeFontList
// writes them and the face's details; right after it, each of its named
// instances as a face of its own.
std::string EncodeFaceList(const std::vector<const FontInfoBk*>& records);

// What the two write between the array's brackets, for `records` alone, so
// that an array can be written in parts and the parts joined with commas.
void AppendFontListItems(std::string& out, std::span<const FontInfo* const> records);
void AppendFaceListItems(std::string& out, std::span<const FontInfoBk* const> records);

}  // namespace fontloop
