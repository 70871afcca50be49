#include "fonts/fontlib.h"

#include <algorithm>
#include <bitset>
#include <vector>

#include "base/unicode.h"
#include "face_style.h"
#include "fixed_decimal.h"
#include "fonts/style_names.h"

namespace fontloop {
namespace {

using fontengine::FaceStyle;

// Every value a FaceStyle holds has its word.
static_assert(stretchNames.size() == FaceStyle::kMostWidth + 1 && FaceStyle::kLeastWidth == 0);
static_assert(weightNames.size() == FaceStyle::kMostWeight / kWeightPerName + 1 && FaceStyle::kLeastWeight >= 0);
static_assert(slantNames.size() == FaceStyle::kOblique + 1 && FaceStyle::kUpright == 0);

void AddWord(std::string& style, std::string_view word) {
  if (!style.empty()) style += ' ';
  style += word;
}

// Values the engine should never give are taken as the nearest ones a
// FaceStyle holds, so an engine that misbehaves still yields a complete record.
std::string MakeStyle(const FaceStyle& face) {
  std::string style;
  if (face.width() != FaceStyle::kNormalWidth) AddWord(style, stretchNames[static_cast<std::size_t>(face.width())]);
  if (face.weight() != FaceStyle::kNormalWeight) {
    AddWord(style, weightNames[static_cast<std::size_t>(face.weight() / kWeightPerName)]);
  }
  if (face.slant() != FaceStyle::kUpright) AddWord(style, slantNames[static_cast<std::size_t>(face.slant())]);
  if (style.empty()) style = "Regular";
  return style;
}

std::string MakeFontName(std::string_view file_name) {
  const auto dot = file_name.rfind('.');
  if (dot == std::string_view::npos) return std::string(file_name);
  if (file_name.find_first_of("\\/", dot) != std::string_view::npos) return std::string(file_name);
  return std::string(file_name.substr(0, dot));
}

constexpr std::size_t kUsualNameBytes = 64;

// One UTF-8 character of a name, or one byte that is not valid UTF-8.
struct Character {
  std::size_t offset;
  std::size_t length;
  bool valid;
  char32_t code_point;
};

std::vector<Character> SplitCharacters(std::string_view s) {
  std::vector<Character> chars;
  // A name's usual length in one allocation, not one per doubling (no more:
  // a long name of wide characters holds far fewer characters than bytes).
  chars.reserve(std::min(s.size(), kUsualNameBytes));
  for (std::size_t pos = 0; pos < s.size();) {
    const auto d = unicode::DecodeUtf8(s, pos);
    chars.push_back({pos, d.length, d.valid, d.code_point});
    pos += d.length;
  }
  return chars;
}

// Sorted and without repeats: a name of n characters is looked up in log n,
// so trimming a long name by a long family stays far from their product.
std::vector<char32_t> CodePointSet(std::string_view s) {
  std::vector<char32_t> set;
  set.reserve(std::min(s.size(), kUsualNameBytes));
  for (std::size_t pos = 0; pos < s.size();) {
    const auto d = unicode::DecodeUtf8(s, pos);
    if (d.valid) set.push_back(d.code_point);
    pos += d.length;
  }
  std::sort(set.begin(), set.end());
  set.erase(std::unique(set.begin(), set.end()), set.end());
  return set;
}

// Drops characters from both ends of [first, last) while `drop` holds.
template <class Pred>
void TrimBoth(const std::vector<Character>& chars, std::size_t& first, std::size_t& last, Pred drop) {
  while (first < last && drop(chars[first])) ++first;
  while (last > first && drop(chars[last - 1])) --last;
}

bool IsAscii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// MakeFallbackStyle for names of ASCII alone, as nearly all are: a character
// is a byte, and the family's set of characters fits in 128 bits.
std::string AsciiFallbackStyle(std::string_view postscript, std::string_view family) {
  std::bitset<128> in_family;
  for (const char c : family) in_family.set(static_cast<unsigned char>(c));
  std::size_t first = 0;
  std::size_t last = postscript.size();
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(postscript[i]); };
  while (first < last && in_family.test(byte(first))) ++first;
  while (last > first && in_family.test(byte(last - 1))) --last;
  while (first < last && postscript[first] == '-') ++first;
  while (first < last && unicode::IsWhiteSpace(byte(first))) ++first;
  while (last > first && unicode::IsWhiteSpace(byte(last - 1))) --last;
  if (first == last) return "Regular";
  return std::string(postscript.substr(first, last - first));
}

std::string MakeFallbackStyle(std::string_view postscript, std::string_view family) {
  if (IsAscii(postscript) && IsAscii(family)) return AsciiFallbackStyle(postscript, family);
  const auto chars = SplitCharacters(postscript);
  const auto family_set = CodePointSet(family);
  std::size_t first = 0;
  std::size_t last = chars.size();

  // The family name counts as a set of characters, not as a prefix.
  TrimBoth(chars, first, last, [&](const Character& c) {
    return c.valid && std::binary_search(family_set.begin(), family_set.end(), c.code_point);
  });
  while (first < last && chars[first].valid && chars[first].code_point == U'-') ++first;
  TrimBoth(chars, first, last, [](const Character& c) { return c.valid && unicode::IsWhiteSpace(c.code_point); });

  if (first == last) return "Regular";
  const std::size_t begin = chars[first].offset;
  const std::size_t end = chars[last - 1].offset + chars[last - 1].length;
  return std::string(postscript.substr(begin, end - begin));
}

}  // namespace

StyleNames FontToStyle(std::string_view postscript, std::string_view file_name, std::string_view family,
                       std::int64_t width, std::int64_t weight, std::int64_t slant) {
  return StyleNames{
      .font_name = MakeFontName(file_name),
      .style = MakeStyle(FaceStyle({.weight = weight, .width = width, .slant = slant})),
      .style_bk = MakeFallbackStyle(postscript, family),
  };
}

std::string FixedToText(std::int32_t value) { return fontengine::FixedToDecimal(value); }

}  // namespace fontloop
