// What a variable face holds beyond its record: the `fvar` table's axes and
// named instances, read by ranges and bounded by the table's size; and the
// rules that make an instance a face of its own (its style and PostScript
// name), the face's subfamily name and its family name in every language the
// `name` table maps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "face_facts.h"
#include "face_style.h"
#include "range_reader.h"
#include "sfnt.h"

namespace fontengine {

using sfnt::kFvarTag;
using sfnt::NamedInstance;
using sfnt::VariationAxis;

// The style of an instance at `coordinates` of a face whose own style is
// `face`: weight from `wght` (rounded, kept in FaceStyle's range), width class
// from `wdth` (WidthClassOfPercent), slant italic when `ital` is 1, else oblique
// when `slnt` is not 0, else the face's; an axis the face does not have leaves the face's value.
FaceStyle InstanceStyle(const FaceStyle& face, const std::vector<VariationAxis>& axes,
                        const std::vector<std::int32_t>& coordinates);

// The width class (1..9) nearest to a `wdth` value in percent (16.16) among
// 50, 62.5, 75, 87.5, 100, 112.5, 125, 150, 200; a tie goes to the narrower.
std::int32_t WidthClassOfPercent(std::int32_t percent);

// The PostScript name of an instance without a postScriptNameID of its own,
// as fontconfig and FreeType make it: the prefix (name 25, else the face's
// PostScript name) followed, for every axis whose coordinate is not its
// default, by "_", the coordinate (FixedToDecimal) and the axis tag's
// characters that a PostScript name may hold (a tag's trailing spaces go).
// A prefix with a character a PostScript name may not hold (outside
// '!'..'~', or one of "[](){}<>/%") gives no such name; fontconfig then names
// every instance after `family`, each of ' ', '\t', '\n', '\f', '\r', 0x04
// and "()/<>[]{}" made '-', as far as 255 bytes.
std::string InstancePostScriptName(const std::optional<std::string>& prefix, const std::string& family,
                                   const std::vector<VariationAxis>& axes,
                                   const std::vector<std::int32_t>& coordinates);

// The BCP 47 tag of a name record's language: Windows LCIDs and Macintosh
// language codes that are mapped here; none for the rest (name-table language
// tags, the Unicode platform's entries, LCIDs not in the table).
std::optional<std::string> LanguageTag(std::uint16_t platform, std::uint16_t language);

struct InstanceDetails {
  std::string postscript;
  std::string subfamily;
  FaceStyle style;
  std::vector<std::int32_t> coordinates;
};

struct AxisDetails {
  VariationAxis axis;
  std::string name;
};

// A face's details beyond its facts.
struct FaceDetails {
  FaceFacts facts;
  std::string subfamily;                                         // "" when absent
  std::vector<std::pair<std::string, std::string>> family_names;  // language tag, name
  std::vector<AxisDetails> axes;                                 // empty without a usable fvar
  std::vector<InstanceDetails> instances;
};

// The details of `face` (a face that DescribeFace takes, else kNotAFont).
// Reads its facts' tables and `fvar`. The instances read are bounded so that
// every instance's answer, which repeats the face's axes and family names,
// costs no more than limits::kMostDetailBytesPerFace in all.
Read<FaceDetails> DescribeDetails(const sfnt::Face& face, RangeReader& file);

}  // namespace fontengine
