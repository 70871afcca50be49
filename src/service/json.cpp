#include "service/json.h"

#include <charconv>
#include <cstdint>
#include <string_view>
#include <unordered_set>

#include "base/json_string.h"

namespace fontloop {
namespace {

template <class Int>
void AppendInteger(std::string& out, Int value) {
  char digits[24];
  const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, static_cast<std::int64_t>(value));
  out.append(digits, end);
}

// The nine members of a record, after its opening brace.
void AppendRecordMembers(std::string& out, const FontInfo& font) {
  out.append("\"PostScript\":");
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
}

void AppendRecord(std::string& out, const FontInfo& font) {
  out += '{';
  AppendRecordMembers(out, font);
  out += '}';
}

std::string TagText(std::uint32_t tag) {
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) text += static_cast<char>((tag >> shift) & 0xFF);
  return text;
}

void AppendAxes(std::string& out, const FontFaceDetails* details) {
  out += '[';
  if (details != nullptr) {
    bool first = true;
    for (const FontAxisInfo& axis : details->axes) {
      if (!first) out += ',';
      first = false;
      out.append("{\"Tag\":");
      AppendJsonString(out, TagText(axis.tag));
      out.append(",\"Min\":").append(FixedToText(axis.minimum));
      out.append(",\"Default\":").append(FixedToText(axis.default_value));
      out.append(",\"Max\":").append(FixedToText(axis.maximum));
      out.append(",\"Name\":");
      AppendJsonString(out, axis.name);
      if (axis.hidden) out.append(",\"Hidden\":true");
      out += '}';
    }
  }
  out += ']';
}

// The axes' values by tag: an instance's coordinates, or the axes' defaults.
// A tag the font repeats is given once, with its first axis's value (the
// one the instance's weight, width and slant were taken from): an object
// with a key twice means different things to different readers.
void AppendCoordinates(std::string& out, const FontFaceDetails* details, const FontInstanceInfo* instance) {
  out += '{';
  if (details != nullptr) {
    std::unordered_set<std::uint32_t> given;
    for (std::size_t i = 0; i < details->axes.size(); ++i) {
      if (!given.insert(details->axes[i].tag).second) continue;
      if (given.size() != 1) out += ',';
      AppendJsonString(out, TagText(details->axes[i].tag));
      out += ':';
      const bool own = instance != nullptr && i < instance->coordinates.size();
      out.append(FixedToText(own ? instance->coordinates[i] : details->axes[i].default_value));
    }
  }
  out += '}';
}

void AppendFamilyNames(std::string& out, const FontFaceDetails* details) {
  out += '{';
  if (details != nullptr) {
    bool first = true;
    for (const auto& [tag, name] : details->family_names) {
      if (!first) out += ',';
      first = false;
      AppendJsonString(out, tag);
      out += ':';
      AppendJsonString(out, name);
    }
  }
  out += '}';
}

// One object of the face list: `record`'s members, then the face's or the
// instance's own.
void AppendFace(std::string& out, const FontInfo& record, const FontInfoBk& face, const FontInstanceInfo* instance) {
  const FontFaceDetails* details = face.Details.get();
  out += '{';
  AppendRecordMembers(out, record);
  out.append(",\"Index\":");
  AppendInteger(out, face.Index);
  out.append(",\"Instance\":");
  if (instance == nullptr) {
    out.append("null");
  } else {
    AppendInteger(out, instance->position);
  }
  out.append(",\"Subfamily\":");
  AppendJsonString(out, instance != nullptr ? instance->subfamily : details != nullptr ? details->subfamily : "");
  out.append(",\"Axes\":");
  AppendAxes(out, details);
  out.append(",\"Coordinates\":");
  AppendCoordinates(out, details, instance);
  out.append(",\"FamilyNames\":");
  AppendFamilyNames(out, details);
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

void AppendFaceListItems(std::string& out, std::span<const FontInfoBk* const> records) {
  bool first = true;
  auto next = [&] {
    if (!first) out += ',';
    first = false;
  };
  for (const FontInfoBk* face : records) {
    next();
    AppendFace(out, *face, *face, nullptr);
    if (face->Details == nullptr) continue;
    for (const FontInstanceInfo& instance : face->Details->instances) {
      next();
      AppendFace(out, instance.record, *face, &instance);
    }
  }
}

std::string EncodeFaceList(const std::vector<const FontInfoBk*>& records) {
  std::string out;
  out += '[';
  AppendFaceListItems(out, records);
  out += ']';
  return out;
}

void AppendFontListItems(std::string& out, std::span<const FontInfo* const> records) {
  std::size_t estimate = out.size();
  for (const FontInfo* font : records) estimate += EstimateRecordSize(*font) + 1;
  out.reserve(estimate);
  bool first = true;
  for (const FontInfo* font : records) {
    if (!first) out += ',';
    first = false;
    AppendRecord(out, *font);
  }
}

std::string EncodeFontList(const std::vector<const FontInfo*>& records) {
  std::string out;
  out += '[';
  AppendFontListItems(out, records);
  out += ']';
  return out;
}

}  // namespace fontloop
