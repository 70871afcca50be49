/*
 * Describes a face in full: its facts, its family name by language, its variation axes and its
 * named instances. DescribeDetails drives the rest: it reads the tables and names, then fvar, and
 * derives each instance's style and PostScript name from the axes and that instance's coordinates,
 * which are matched by index. Axes and names must be filled in before instances are added, because
 * their size is charged again for each instance against a per-face limit.
 */
#include "variations.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <new>

#include "engine_limits.h"
#include "fixed_decimal.h"

namespace fontengine {
namespace {

constexpr std::uint16_t kNoName = 0xFFFF;

constexpr std::uint32_t kWght = sfnt::MakeTag('w', 'g', 'h', 't');
constexpr std::uint32_t kWdth = sfnt::MakeTag('w', 'd', 't', 'h');
constexpr std::uint32_t kItal = sfnt::MakeTag('i', 't', 'a', 'l');
constexpr std::uint32_t kSlnt = sfnt::MakeTag('s', 'l', 'n', 't');

constexpr std::uint16_t kSubfamilyName = 2;
constexpr std::uint16_t kTypographicSubfamilyName = 17;
constexpr std::uint16_t kVariationsPrefixName = 25;

// 1.0 in the 16.16 fixed point of axis values; a weight of 700 is stored as 700 * 65536 =
// 45875200.
constexpr std::int32_t kOne = 0x10000;

// The coordinate of the axis with `tag`, when the face has that axis.
std::optional<std::int32_t> CoordinateOf(std::uint32_t tag, const std::vector<VariationAxis>& axes,
                                         const std::vector<std::int32_t>& coordinates) {
  // Stops at the shorter list, so a missing coordinate reads as an absent axis. If a tag occurs
  // twice, the first axis wins.
  for (std::size_t i = 0; i < axes.size() && i < coordinates.size(); ++i)
    if (axes[i].tag == tag) return coordinates[i];
  return std::nullopt;
}

// Printable ASCII without the space and the listed delimiters. The argument is unsigned so that
// bytes from 0x80 up compare above '~' rather than as negative values.
bool IsPostScriptCharacter(unsigned char c) {
  constexpr std::string_view kNotAllowed = "[](){}<>/%";
  return c >= '!' && c <= '~' && kNotAllowed.find(static_cast<char>(c)) == std::string_view::npos;
}

// The tag's characters that a PostScript name may hold: a tag's trailing
// spaces go, and so do the bytes of a broken tag (a NUL, a byte past ASCII).
std::string TagText(std::uint32_t tag) {
  std::string text;
  // From the high byte down, which is the order the tag is spelled in.
  for (int shift = 24; shift >= 0; shift -= 8) {
    const auto c = static_cast<unsigned char>((tag >> shift) & 0xFF);
    if (IsPostScriptCharacter(c)) text += static_cast<char>(c);
  }
  return text;
}

// One platform's numeric language code and the tag reported for it. Codes mean something only
// together with their platform, hence the two tables below.
struct Language {
  std::uint16_t code;
  const char* tag;
};

// Windows language IDs (LCIDs) and their BCP 47 tags.
constexpr Language kWindowsLanguages[] = {
    {0x0401, "ar-SA"}, {0x0402, "bg-BG"}, {0x0403, "ca-ES"}, {0x0404, "zh-TW"}, {0x0405, "cs-CZ"},
    {0x0406, "da-DK"}, {0x0407, "de-DE"}, {0x0408, "el-GR"}, {0x0409, "en-US"}, {0x040A, "es-ES"},
    {0x040B, "fi-FI"}, {0x040C, "fr-FR"}, {0x040D, "he-IL"}, {0x040E, "hu-HU"}, {0x040F, "is-IS"},
    {0x0410, "it-IT"}, {0x0411, "ja-JP"}, {0x0412, "ko-KR"}, {0x0413, "nl-NL"}, {0x0414, "nb-NO"},
    {0x0415, "pl-PL"}, {0x0416, "pt-BR"}, {0x0418, "ro-RO"}, {0x0419, "ru-RU"}, {0x041A, "hr-HR"},
    {0x041B, "sk-SK"}, {0x041C, "sq-AL"}, {0x041D, "sv-SE"}, {0x041E, "th-TH"}, {0x041F, "tr-TR"},
    {0x0420, "ur-PK"}, {0x0421, "id-ID"}, {0x0422, "uk-UA"}, {0x0423, "be-BY"}, {0x0424, "sl-SI"},
    {0x0425, "et-EE"}, {0x0426, "lv-LV"}, {0x0427, "lt-LT"}, {0x0429, "fa-IR"}, {0x042A, "vi-VN"},
    {0x042B, "hy-AM"}, {0x042D, "eu-ES"}, {0x042F, "mk-MK"}, {0x0436, "af-ZA"}, {0x0437, "ka-GE"},
    {0x0439, "hi-IN"}, {0x043E, "ms-MY"}, {0x043F, "kk-KZ"}, {0x0441, "sw-KE"}, {0x0445, "bn-IN"},
    {0x0449, "ta-IN"}, {0x044A, "te-IN"}, {0x0456, "gl-ES"}, {0x0804, "zh-CN"}, {0x0807, "de-CH"},
    {0x0809, "en-GB"}, {0x080A, "es-MX"}, {0x080C, "fr-BE"}, {0x0810, "it-CH"}, {0x0813, "nl-BE"},
    {0x0814, "nn-NO"}, {0x0816, "pt-PT"}, {0x0C04, "zh-HK"}, {0x0C07, "de-AT"}, {0x0C09, "en-AU"},
    {0x0C0A, "es-ES"}, {0x0C0C, "fr-CA"}, {0x1004, "zh-SG"}, {0x1009, "en-CA"}, {0x100C, "fr-CH"},
    {0x1404, "zh-MO"}, {0x1409, "en-NZ"}, {0x1809, "en-IE"},
};

// Macintosh language codes and their BCP 47 tags.
constexpr Language kMacLanguages[] = {
    {0, "en"},  {1, "fr"},  {2, "de"},       {3, "it"},  {4, "nl"},  {5, "sv"},  {6, "es"},
    {7, "da"},  {8, "pt"},  {9, "nb"},       {10, "he"}, {11, "ja"}, {12, "ar"}, {13, "fi"},
    {14, "el"}, {15, "is"}, {16, "mt"},      {17, "tr"}, {18, "hr"}, {19, "zh-Hant"}, {20, "ur"},
    {21, "hi"}, {22, "th"}, {23, "ko"},      {24, "lt"}, {25, "pl"}, {26, "hu"}, {27, "et"},
    {28, "lv"}, {30, "fo"}, {31, "fa"},      {32, "ru"}, {33, "zh-Hans"}, {34, "nl-BE"}, {35, "ga"},
    {36, "sq"}, {37, "ro"}, {38, "cs"},      {39, "sk"}, {40, "sl"}, {42, "sr"}, {43, "mk"},
    {44, "bg"}, {45, "uk"}, {46, "be"},      {80, "vi"}, {81, "id"}, {128, "cy"}, {129, "eu"},
    {130, "ca"}, {140, "gl"},
};

// A linear search that gives the first match. A code that is not listed gives none, and
// FamilyNames then leaves that entry out.
template <std::size_t N>
std::optional<std::string> Find(const Language (&table)[N], std::uint16_t code) {
  for (const Language& l : table)
    if (l.code == code) return std::string(l.tag);
  return std::nullopt;
}

// The text of `name_id` when the font has one, "" otherwise; 0xFFFF names none.
std::string NameText(const sfnt::NameTable& names, std::uint16_t name_id) {
  if (name_id == kNoName) return {};
  return FindName(names, name_id).value_or(std::string());
}

// The family name in every language that maps to a tag, Windows entries
// before Macintosh ones, each tag once, in the table's order.
std::vector<std::pair<std::string, std::string>> FamilyNames(const sfnt::NameTable& names, std::uint16_t name_id) {
  std::vector<std::pair<std::string, std::string>> found;
  if (name_id == 0) return found;
  // The platform is the outer loop so that a Macintosh entry only fills a tag no Windows entry
  // gave. Windows 0x040A and 0x0C0A both map to es-ES, so the first usable one is kept; Windows
  // en-US and Macintosh en are different tags and both stay.
  for (const std::uint16_t platform : {sfnt::kWindowsPlatform, sfnt::kMacPlatform}) {
    for (std::size_t i = 0; i < names.size(); ++i) {
      const auto entry = names.Entry(i);
      if (!entry || entry->name_id != name_id || entry->platform != platform) continue;
      auto tag = LanguageTag(entry->platform, entry->language);
      if (!tag || std::ranges::any_of(found, [&](const auto& f) { return f.first == *tag; })) continue;
      auto text = DecodeName(*entry);
      // An entry that does not decode, or is empty, does not claim its tag: a later entry in the
      // same language can still supply the name.
      if (!text || text->empty()) continue;
      found.emplace_back(*std::move(tag), *std::move(text));
    }
  }
  return found;
}

// What one object of the answer repeats for the face: its axes and names.
std::size_t RepeatedBytes(const FaceDetails& d) {
  // Flat allowances added to the text lengths, so the result is an estimate of size, not an exact
  // count. Two axes without names add 192 bytes.
  constexpr std::size_t kPerObject = 512;
  constexpr std::size_t kPerAxis = 96;
  constexpr std::size_t kPerName = 8;
  std::size_t bytes = kPerObject + d.facts.postscript.size() + d.facts.family.size() + d.subfamily.size();
  for (const AxisDetails& a : d.axes) bytes += kPerAxis + a.name.size();
  for (const auto& [tag, name] : d.family_names) bytes += kPerName + tag.size() + name.size();
  return bytes;
}

}  // namespace

// Nearest width class, 1 to 9, for a 16.16 percentage. 80% doubles to 160, which is 10 from 150
// and 15 from 175, so it gives class 3. Values beyond either end get class 1 or 9.
std::int32_t WidthClassOfPercent(std::int32_t percent) {
  // The classes' widths in percent, times two so that 62.5 and 87.5 are whole.
  constexpr std::array<std::int64_t, 9> kTwice = {100, 125, 150, 175, 200, 225, 250, 300, 400};
  // Widened to 64 bits first, since doubling a large 16.16 value would overflow 32.
  const std::int64_t twice = std::int64_t{percent} * 2;  // 16.16, times two
  std::size_t best = 0;
  for (std::size_t i = 1; i < kTwice.size(); ++i) {
    // Strictly nearer only: a tie stays with the narrower class.
    if (std::llabs(twice - kTwice[i] * kOne) < std::llabs(twice - kTwice[best] * kOne)) best = i;
  }
  return static_cast<std::int32_t>(best + 1);
}

// Starts from the face's own style and replaces just what a matching axis decides, so a face
// without a wdth axis keeps its width in every instance.
FaceStyle InstanceStyle(const FaceStyle& face, const std::vector<VariationAxis>& axes,
                        const std::vector<std::int32_t>& coordinates) {
  FaceStyle::Values v{.weight = face.weight(), .width = face.width(), .slant = face.slant()};
  // Adds one half before dropping the fraction: 450.5 becomes 451. The sum is done in 64 bits so
  // that it cannot overflow.
  if (const auto wght = CoordinateOf(kWght, axes, coordinates)) v.weight = (std::int64_t{*wght} + kOne / 2) >> 16;
  if (const auto wdth = CoordinateOf(kWdth, axes, coordinates)) v.width = WidthClassOfPercent(*wdth);
  const auto ital = CoordinateOf(kItal, axes, coordinates);
  const auto slnt = CoordinateOf(kSlnt, axes, coordinates);
  // Italic needs exactly 1.0 and takes precedence over slnt. Any nonzero slnt, of either sign,
  // means oblique; when neither applies, the face's own slant stays.
  if (ital && *ital == kOne) {
    v.slant = FaceStyle::kItalic;
  } else if (slnt && *slnt != 0) {
    v.slant = FaceStyle::kOblique;
  }
  return FaceStyle(v);
}

// With a usable prefix, the name is the prefix plus an underscore, value and tag for each axis off
// its default. Without one, it is the family name made fit, and the coordinates play no part.
std::string InstancePostScriptName(const std::optional<std::string>& prefix, const std::string& family,
                                   const std::vector<VariationAxis>& axes,
                                   const std::vector<std::int32_t>& coordinates) {
  const bool valid = prefix && !prefix->empty() &&
                     std::ranges::all_of(*prefix, [](char c) { return IsPostScriptCharacter(static_cast<unsigned char>(c)); });
  if (!valid) {
    constexpr std::string_view kMadeDash = std::string_view("\x04()/<>[]{}\t\f\r\n ", 15);
    // Counts bytes, not characters. If a three-byte character starts at byte 254, the cut at 255
    // would split it, so the loop below steps back to 254 and the character is dropped whole.
    constexpr std::size_t kMost = 255;
    // Cut at a character's start, so that the name stays UTF-8.
    std::size_t length = std::min(family.size(), kMost);
    while (length < family.size() && length > 0 && (static_cast<unsigned char>(family[length]) & 0xC0) == 0x80) --length;
    std::string name = family.substr(0, length);
    // The replaced characters are all ASCII, so the bytes of multibyte characters are left alone.
    for (char& c : name)
      if (kMadeDash.find(c) != std::string_view::npos) c = '-';
    return name;
  }
  std::string name = *prefix;
  for (std::size_t i = 0; i < axes.size() && i < coordinates.size(); ++i) {
    // An instance with every axis at its default is therefore named by the prefix alone.
    if (coordinates[i] == axes[i].default_value) continue;
    name += '_';
    name += FixedToDecimal(coordinates[i]);
    name += TagText(axes[i].tag);
  }
  return name;
}

// The platform chooses the table; platforms other than these two give none, whatever the language
// code.
std::optional<std::string> LanguageTag(std::uint16_t platform, std::uint16_t language) {
  if (platform == sfnt::kWindowsPlatform) return Find(kWindowsLanguages, language);
  if (platform == sfnt::kMacPlatform) return Find(kMacLanguages, language);
  return std::nullopt;
}

// Failures to read the tables, the facts or fvar's bytes are returned as errors. An fvar that is
// absent or cannot be parsed is not an error: the face is described without axes or instances.
Read<FaceDetails> DescribeDetails(const sfnt::Face& face, RangeReader& file) {
  auto tables = ReadFaceTables(face, file);
  if (!tables) return std::unexpected(tables.error());
  auto facts = DescribeFace(face, file, *tables);
  if (!facts) return std::unexpected(facts.error());
  const sfnt::NameTable names(tables->name_bytes);

  FaceDetails d;
  d.facts = *std::move(facts);
  // The typographic subfamily is preferred; name 2 is used when it is absent or empty.
  d.subfamily = FindName(names, kTypographicSubfamilyName).value_or(std::string());
  if (d.subfamily.empty()) d.subfamily = FindName(names, kSubfamilyName).value_or(std::string());
  d.family_names = FamilyNames(names, FamilyNameId(names, tables->os2));

  const auto fvar_table = face.Table(kFvarTag);
  if (!fvar_table) return d;
  auto fvar_bytes = sfnt::ReadTable(file, *fvar_table, fvar_table->length);
  if (!fvar_bytes) return std::unexpected(fvar_bytes.error());
  auto fvar = sfnt::ReadFvar(*fvar_bytes, fvar_table->length);
  if (!fvar) return d;
  for (const VariationAxis& axis : fvar->axes) d.axes.push_back({axis, NameText(names, axis.name_id)});

  // Where the face's own PostScript name leaves off: name 25, else name 6 as the face has it.
  std::optional<std::string> prefix = FindName(names, kVariationsPrefixName);
  // Applies only when name 25 is absent. A name 25 with characters that are not allowed stays the
  // prefix, and InstancePostScriptName then turns to the family name.
  if (!prefix) prefix = d.facts.postscript;
  const std::size_t repeated = RepeatedBytes(d);
  // Begins with one share already spent, for the face itself.
  std::size_t spent = repeated;
  for (NamedInstance& instance : fvar->instances) {
    InstanceDetails i;
    if (instance.postscript_name_id && *instance.postscript_name_id != kNoName)
      i.postscript = NameText(names, *instance.postscript_name_id);
    // Reached when the instance has no name ID, has 0xFFFF, or has an ID without text; a name from
    // the font takes precedence.
    if (i.postscript.empty()) i.postscript = InstancePostScriptName(prefix, d.facts.family, fvar->axes, instance.coordinates);
    i.subfamily = NameText(names, instance.subfamily_name_id);
    i.style = InstanceStyle(d.facts.style, fvar->axes, instance.coordinates);
    // Each instance is charged the face's repeated part again. With 1000 repeated bytes, 30 bytes
    // of names and three coordinates, the cost is 1000 + 30 + 72 = 1102.
    const std::size_t cost = repeated + i.postscript.size() + i.subfamily.size() + 24 * instance.coordinates.size();
    // Ends the list at the first instance that does not fit, even if a later one would, so the
    // instances kept are the leading ones in fvar's order. The shortened list is returned without
    // an error.
    if (cost > limits::kMostDetailBytesPerFace - spent) break;
    spent += cost;
    // Moved only now, because the name, style and cost above still read the coordinates.
    i.coordinates = std::move(instance.coordinates);
    d.instances.push_back(std::move(i));
  }
  return d;
}

}  // namespace fontengine
