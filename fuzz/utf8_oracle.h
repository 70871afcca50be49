// An independent reading of UTF-8 for the fuzz targets' expectations: the
// well-formed byte sequences of the Unicode Standard (table 3-7), written
// as ranges and not shared with the code under test.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace fontloop::fuzz {

// One character, or one byte that is not part of a well-formed sequence.
struct Utf8Unit {
  std::string_view bytes;
  bool valid;
  char32_t code_point;  // meaningful only when valid
};

namespace detail {

struct ByteRange {
  unsigned char low, high;
};

// Each row: the lead byte's range, then the ranges of the bytes after it.
struct SequenceForm {
  ByteRange lead;
  std::size_t length;
  std::array<ByteRange, 3> next;
};

inline constexpr std::array<SequenceForm, 9> kForms{{
    {{0x00, 0x7F}, 1, {}},
    {{0xC2, 0xDF}, 2, {{{0x80, 0xBF}}}},
    {{0xE0, 0xE0}, 3, {{{0xA0, 0xBF}, {0x80, 0xBF}}}},
    {{0xE1, 0xEC}, 3, {{{0x80, 0xBF}, {0x80, 0xBF}}}},
    {{0xED, 0xED}, 3, {{{0x80, 0x9F}, {0x80, 0xBF}}}},
    {{0xEE, 0xEF}, 3, {{{0x80, 0xBF}, {0x80, 0xBF}}}},
    {{0xF0, 0xF0}, 4, {{{0x90, 0xBF}, {0x80, 0xBF}, {0x80, 0xBF}}}},
    {{0xF1, 0xF3}, 4, {{{0x80, 0xBF}, {0x80, 0xBF}, {0x80, 0xBF}}}},
    {{0xF4, 0xF4}, 4, {{{0x80, 0x8F}, {0x80, 0xBF}, {0x80, 0xBF}}}},
}};

inline bool InRange(unsigned char b, ByteRange r) { return b >= r.low && b <= r.high; }

// The length of the well-formed sequence at s[pos], or 0.
inline std::size_t WellFormedLength(std::string_view s, std::size_t pos) {
  const auto lead = static_cast<unsigned char>(s[pos]);
  for (const SequenceForm& form : kForms) {
    if (!InRange(lead, form.lead)) continue;
    if (s.size() - pos < form.length) return 0;
    for (std::size_t k = 1; k < form.length; ++k) {
      if (!InRange(static_cast<unsigned char>(s[pos + k]), form.next[k - 1])) return 0;
    }
    return form.length;
  }
  return 0;
}

}  // namespace detail

inline std::vector<Utf8Unit> SplitUtf8(std::string_view s) {
  std::vector<Utf8Unit> units;
  for (std::size_t pos = 0; pos < s.size();) {
    const std::size_t length = detail::WellFormedLength(s, pos);
    if (length == 0) {
      units.push_back({s.substr(pos, 1), false, 0});
      ++pos;
      continue;
    }
    // The lead byte keeps 7, 5, 4 or 3 bits; each later byte 6.
    constexpr unsigned char kLeadMask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    char32_t code_point = static_cast<unsigned char>(s[pos]) & kLeadMask[length];
    for (std::size_t k = 1; k < length; ++k) code_point = (code_point << 6) | (s[pos + k] & 0x3F);
    units.push_back({s.substr(pos, length), true, code_point});
    pos += length;
  }
  return units;
}

// The text with each byte outside a well-formed sequence replaced by U+FFFD.
inline std::string WithReplacementCharacters(std::string_view s) {
  std::string out;
  for (const Utf8Unit& unit : SplitUtf8(s)) out += unit.valid ? unit.bytes : std::string_view("\xEF\xBF\xBD");
  return out;
}

}  // namespace fontloop::fuzz
