#include "service/json.h"

#include <charconv>
#include <cstdint>

#include "base/json_string.h"

namespace fontloop {
namespace {

template <class Int>
void AppendInteger(std::string& out, Int value) {
  char digits[24];
  const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, static_cast<std::int64_t>(value));
  out.append(digits, end);
}

void AppendRecord(std::string& out, const FontInfo& font) {
  out.append("{\"PostScript\":");
  AppendJsonString(out, font.PostScript);
  out.append(",\"FileName\":");
  AppendJsonString(out, font.FileName);
  out.append(",\"FontName\":");
  AppendJsonString(out, font.FontName);
  out.append(",\"FamilyName\":");
  AppendJsonString(out, font.FamilyName);
  out.append(",\"Stretch\":");
  AppendInteger(out, font.Stretch);
  out.append(",\"Weight\":");
  AppendInteger(out, font.Weight);
  out.append(",\"Slant\":");
  AppendInteger(out, font.Slant);
  out.append(",\"Style\":");
  AppendJsonString(out, font.Style);
  out.append(",\"Path\":");
  AppendJsonString(out, font.Path);
  out += '}';
}

// A generous guess of one record's size, so that the body is allocated once
// in the usual case: the member names and punctuation, the texts, and some
// room for integers and escapes.
std::size_t EstimateRecordSize(const FontInfo& font) {
  constexpr std::size_t kFixed = 128;
  return kFixed + font.PostScript.size() + font.FileName.size() + font.FontName.size() +
         font.FamilyName.size() + font.Style.size() + font.Path.size() * 2;
}

}  // namespace

std::string EncodeFontList(const std::vector<const FontInfo*>& records) {
  std::size_t estimate = 2;
  for (const FontInfo* font : records) estimate += EstimateRecordSize(*font) + 1;
  std::string out;
  out.reserve(estimate);
  out += '[';
  bool first = true;
  for (const FontInfo* font : records) {
    if (!first) out += ',';
    first = false;
    AppendRecord(out, *font);
  }
  out += ']';
  return out;
}

}  // namespace fontloop
