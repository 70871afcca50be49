// The words a face's style is named with: the one table of each, which the
// web client is given as well (tools/client_facts.cpp writes them into
// web/fontloop.js).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace fontloop {

// Index 0 of each table is one space, not an empty text: a value at index 0
// still contributes a word, which keeps such a style from becoming "Regular".
inline constexpr std::array<std::string_view, 10> stretchNames{
    " ",      "UltraCondensed", "ExtraCondensed", "Condensed",     "SemiCondensed",
    "Normal", "SemiExpanded",   "Expanded",       "ExtraExpanded", "UltraExpanded",
};
inline constexpr std::array<std::string_view, 11> weightNames{
    " ",        "Thin", "ExtraLight", "Light", "Normal",     "Medium",
    "SemiBold", "Bold", "ExtraBold",  "Black", "ExtraBlack",
};
inline constexpr std::array<std::string_view, 3> slantNames{" ", "Italic", "Oblique"};

// weightNames is indexed by the weight divided by this, the quotient
// truncated toward zero; the other two by the value itself.
inline constexpr std::int32_t kWeightPerName = 100;

}  // namespace fontloop
