// What the engine's tests share: reading a fixture, owning handles, and
// every face of a font as plain facts.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <type_traits>
#include <vector>

#include "fontengine.h"

namespace engine_test {

inline std::vector<std::uint8_t> Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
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
