// What the engine's tests share: reading a fixture, owning handles, and
// every face of a font as plain facts.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <type_traits>
#include <vector>

#include "fontengine.h"
#include "rules_test_support.h"
#include "sfnt.h"

namespace engine_test {

inline std::vector<std::uint8_t> Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// A bitmap font in BDF, which FreeType reads and DirectWrite does not.
inline const std::string kBdfFont =
    "STARTFONT 2.1\nFONT -fixture-bitmap-medium-r-normal--8-80-75-75-c-50-iso10646-1\nSIZE 8 75 75\n"
    "FONTBOUNDINGBOX 5 8 0 -1\nSTARTPROPERTIES 2\nFONT_ASCENT 7\nFONT_DESCENT 1\nENDPROPERTIES\nCHARS 1\n"
    "STARTCHAR A\nENCODING 65\nSWIDTH 500 0\nDWIDTH 5 0\nBBX 5 8 0 -1\nBITMAP\n00\n00\n00\n00\n00\n00\n00\n00\n"
    "ENDCHAR\nENDFONT\n";

// The bare CFF font inside an OpenType font's 'CFF ' table; empty without one.
inline std::vector<std::uint8_t> BareCff(const std::vector<std::uint8_t>& otf) {
  fontengine::InMemory memory(otf);
  const auto face = memory.DirectoryAt(0);
  const auto cff = face ? face->Table(fontengine::sfnt::MakeTag('C', 'F', 'F', ' ')) : std::nullopt;
  if (!cff) return {};
  const auto at = otf.begin() + static_cast<std::ptrdiff_t>(cff->offset);
  return {at, at + cff->length};
}

struct SetRelease {
  void operator()(FontSetPtr s) const { freeFontSet(s); }
};
struct FaceRelease {
  void operator()(TypefacePtr f) const { freeTypeface(f); }
};
using Set = std::unique_ptr<std::remove_pointer_t<FontSetPtr>, SetRelease>;
using Face = std::unique_ptr<std::remove_pointer_t<TypefacePtr>, FaceRelease>;

// Takes a name from the engine and frees it; "<null>" stands for a null.
inline std::string Take(char* name) {
  if (name == nullptr) return "<null>";
  std::string copy(name);
  freeString(name);
  return copy;
}

struct FaceFacts {
  std::string postscript;
  std::string family;
  std::int32_t weight;
  std::int32_t width;
  std::int32_t slant;
  bool operator==(const FaceFacts&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const FaceFacts& f) {
  return os << "{" << f.postscript << ", " << f.family << ", " << f.weight << ", " << f.width << ", " << f.slant
            << "}";
}

inline FaceFacts FactsOf(TypefacePtr face) {
  return {Take(getFontPostscriptName(face)), Take(getFontFamilyName(face)), getFontWeight(face), getFontWidth(face),
          getFontItalic(face)};
}

// Every face of the bytes, read through the engine; empty when any step fails.
inline std::vector<FaceFacts> ReadAll(const std::vector<std::uint8_t>& bytes) {
  Set set(openFontSet(bytes.data(), bytes.size()));
  if (!set) return {};
  std::vector<FaceFacts> faces;
  const std::int32_t count = getTypefaceCount(set.get());
  for (std::int32_t i = 0; i < count; ++i) {
    Face face(getTypeface(set.get(), static_cast<std::uint64_t>(i)));
    if (!face) return {};
    faces.push_back(FactsOf(face.get()));
  }
  return faces;
}

inline std::vector<FaceFacts> ReadAll(const std::string& path) { return ReadAll(Slurp(path)); }

}  // namespace engine_test
