// A face's weight, width class and slant: what its style is named from. A
// value outside the range below is taken as the nearest value inside when a
// FaceStyle is made, so whoever holds one holds values that name a style.
// The engine reports these values; the font record names the style from them
// (its tables of words cover -99..1099, 0..9 and 0..2, and the weights below
// 0 and above 1000 take the words of 0 and 1000, so nothing is lost here).
#pragma once

#include <algorithm>
#include <cstdint>

namespace fontengine {

class FaceStyle {
 public:
  // The OpenType weight scale: 100 thin to 900 black, 1000 the heaviest
  // a font may declare.
  static constexpr std::int32_t kLeastWeight = 0;
  static constexpr std::int32_t kMostWeight = 1000;
  static constexpr std::int32_t kNormalWeight = 400;
  static constexpr std::int32_t kBoldWeight = 700;
  // The width classes 1 (ultra-condensed) to 9 (ultra-expanded); 0 names no
  // width, and has a word of its own.
  static constexpr std::int32_t kLeastWidth = 0;
  static constexpr std::int32_t kMostWidth = 9;
  static constexpr std::int32_t kNormalWidth = 5;
  static constexpr std::int32_t kUpright = 0;
  static constexpr std::int32_t kItalic = 1;
  static constexpr std::int32_t kOblique = 2;

  // What a style is made from; a value left out is the normal one.
  struct Values {
    std::int64_t weight = kNormalWeight;
    std::int64_t width = kNormalWidth;
    std::int64_t slant = kUpright;
  };

  // Normal weight and width, upright.
  constexpr FaceStyle() = default;
  constexpr explicit FaceStyle(Values v)
      : weight_(Nearest(v.weight, kLeastWeight, kMostWeight)),
        width_(Nearest(v.width, kLeastWidth, kMostWidth)),
        slant_(Nearest(v.slant, kUpright, kOblique)) {}

  constexpr std::int32_t weight() const { return weight_; }
  constexpr std::int32_t width() const { return width_; }
  constexpr std::int32_t slant() const { return slant_; }

  bool operator==(const FaceStyle&) const = default;

 private:
  static constexpr std::int32_t Nearest(std::int64_t value, std::int32_t least, std::int32_t most) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, least, most));
  }

  std::int32_t weight_ = kNormalWeight;
  std::int32_t width_ = kNormalWidth;
  std::int32_t slant_ = kUpright;
};

}  // namespace fontengine
