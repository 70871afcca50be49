// Style naming over any names and integers: FontToStyle never fails, the
// style is never empty, values inside the tables' ranges give the tables'
// words in the order stretch, weight, slant, values outside are taken as the
// nearest value inside, the font name is the file name less its extension,
// and the fallback style follows its three trimming steps.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "check.h"
#include "fonts/fontlib.h"
#include "utf8_oracle.h"

namespace {

using fontloop::fuzz::Check;
using fontloop::fuzz::Utf8Unit;

// The naming tables as the record's definition gives them.
constexpr std::array<std::string_view, 10> kWidthWords = {
    " ", "UltraCondensed", "ExtraCondensed", "Condensed", "SemiCondensed",
    "Normal", "SemiExpanded", "Expanded", "ExtraExpanded", "UltraExpanded"};
constexpr std::array<std::string_view, 11> kWeightWords = {
    " ", "Thin", "ExtraLight", "Light", "Normal", "Medium", "SemiBold", "Bold", "ExtraBold", "Black", "ExtraBlack"};
constexpr std::array<std::string_view, 3> kSlantWords = {" ", "Italic", "Oblique"};

// The Unicode White_Space property, listed.
bool IsWhiteSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string ExpectedStyle(std::int64_t width, std::int64_t weight, std::int64_t slant) {
  std::vector<std::string_view> words;
  if (width != 5) words.push_back(kWidthWords.at(static_cast<std::size_t>(width)));
  if (weight != 400) words.push_back(kWeightWords.at(static_cast<std::size_t>(weight / 100)));
  if (slant != 0) words.push_back(kSlantWords.at(static_cast<std::size_t>(slant)));
  if (words.empty()) return "Regular";
  std::string style(words[0]);
  for (std::size_t i = 1; i < words.size(); ++i) style.append(" ").append(words[i]);
  return style;
}

std::string ExpectedFallbackStyle(std::string_view postscript, std::string_view family) {
  std::vector<Utf8Unit> units = fontloop::fuzz::SplitUtf8(postscript);
  std::vector<char32_t> family_characters;
  for (const Utf8Unit& unit : fontloop::fuzz::SplitUtf8(family)) {
    if (unit.valid) family_characters.push_back(unit.code_point);
  }
  const auto in_family = [&](const Utf8Unit& u) {
    return u.valid && std::count(family_characters.begin(), family_characters.end(), u.code_point) > 0;
  };
  const auto is_dash = [](const Utf8Unit& u) { return u.valid && u.code_point == U'-'; };
  const auto is_space = [](const Utf8Unit& u) { return u.valid && IsWhiteSpace(u.code_point); };

  while (!units.empty() && in_family(units.front())) units.erase(units.begin());
  while (!units.empty() && in_family(units.back())) units.pop_back();
  while (!units.empty() && is_dash(units.front())) units.erase(units.begin());
  while (!units.empty() && is_space(units.front())) units.erase(units.begin());
  while (!units.empty() && is_space(units.back())) units.pop_back();
  if (units.empty()) return "Regular";
  std::string style;
  for (const Utf8Unit& unit : units) style += unit.bytes;
  return style;
}

// Integers near the tables' ranges most of the time, any 64-bit value else.
std::int64_t ConsumeValue(FuzzedDataProvider& input, std::int64_t low, std::int64_t high) {
  switch (input.ConsumeIntegralInRange(0, 3)) {
    case 0: return input.ConsumeIntegralInRange(low - 2, high + 2);
    case 1: return input.ConsumeIntegral<std::int64_t>();
    case 2: return input.ConsumeBool() ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
    default: return input.ConsumeIntegralInRange(low, high);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::int64_t width = ConsumeValue(input, 0, 9);
  const std::int64_t weight = ConsumeValue(input, -99, 1099);
  const std::int64_t slant = ConsumeValue(input, 0, 2);
  const std::string postscript = input.ConsumeRandomLengthString();
  const std::string family = input.ConsumeRandomLengthString();
  const std::string file_name = input.ConsumeRemainingBytesAsString();

  const fontloop::StyleNames names = fontloop::FontToStyle(postscript, file_name, family, width, weight, slant);
  const std::string numbers = std::to_string(width) + " " + std::to_string(weight) + " " + std::to_string(slant);

  Check(!names.style.empty(), "empty style", {numbers});
  Check(names.style == ExpectedStyle(std::clamp<std::int64_t>(width, 0, 9), std::clamp<std::int64_t>(weight, -99, 1099),
                                     std::clamp<std::int64_t>(slant, 0, 2)),
        "style is not the tables' words", {numbers, names.style});

  Check(!names.style_bk.empty(), "empty fallback style", {postscript, family});
  Check(names.style_bk == ExpectedFallbackStyle(postscript, family), "fallback style", {postscript, family, names.style_bk});

  // The font name is the file name less its extension: the last "." and what
  // follows it, where no separator follows that ".".
  Check(file_name.starts_with(names.font_name), "font name is not a prefix of the file name", {file_name, names.font_name});
  const std::string_view removed = std::string_view(file_name).substr(names.font_name.size());
  Check(removed.empty() || (removed[0] == '.' && removed.find_first_of("./\\", 1) == std::string_view::npos),
        "font name lost more than the extension", {file_name, names.font_name});
  if (removed.empty()) {
    const std::size_t dot = file_name.rfind('.');
    Check(dot == std::string::npos || file_name.find_first_of("/\\", dot) != std::string::npos,
          "font name kept the extension", {file_name});
  }
  return 0;
}
