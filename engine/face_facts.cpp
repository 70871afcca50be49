#include "face_facts.h"

#include <array>
#include <limits>
#include <utility>
#include <vector>

#include "engine_limits.h"
#include "name_text.h"

namespace fontengine {
namespace {

constexpr std::uint16_t kPostScriptName = 6;
constexpr std::uint16_t kFamilyName = 1;
constexpr std::uint16_t kTypographicFamilyName = 16;
constexpr std::uint16_t kWwsFamilyName = 21;

constexpr std::uint16_t kMacRoman = 0;
constexpr std::uint16_t kMacEnglish = 0;
constexpr std::uint16_t kWindowsUsEnglish = 0x0409;

constexpr std::uint16_t kItalicBit = 1u << 0;
constexpr std::uint16_t kWwsBit = 1u << 8;
constexpr std::uint16_t kObliqueBit = 1u << 9;
constexpr std::uint16_t kObliqueSinceVersion = 4;
constexpr std::uint16_t kMacBold = 1u << 0;
constexpr std::uint16_t kMacItalic = 1u << 1;

constexpr std::size_t kHeadSize = 54;

constexpr std::uint32_t kHhea = sfnt::MakeTag('h', 'h', 'e', 'a');
constexpr std::uint32_t kHmtx = sfnt::MakeTag('h', 'm', 't', 'x');
constexpr std::uint32_t kLoca = sfnt::MakeTag('l', 'o', 'c', 'a');
constexpr std::uint32_t kCff = sfnt::MakeTag('C', 'F', 'F', ' ');
constexpr std::uint32_t kCff2 = sfnt::MakeTag('C', 'F', 'F', '2');

enum class Text { kUtf16, kMacRoman, kUnread };

Text TextOf(const sfnt::NameEntry& e) {
  switch (e.platform) {
    case sfnt::kUnicodePlatform:
      return Text::kUtf16;
    case sfnt::kMacPlatform:
      return e.encoding == kMacRoman ? Text::kMacRoman : Text::kUnread;
    case sfnt::kWindowsPlatform:
      // Symbol, Unicode BMP and UCS-4 names are all stored as UTF-16.
      return e.encoding == 0 || e.encoding == 1 || e.encoding == 10 ? Text::kUtf16 : Text::kUnread;
    default:
      return Text::kUnread;
  }
}

// The order in which entries of one name ID are preferred, best first.
enum Rank { kUsEnglish, kWindowsEnglish, kMacRomanEnglish, kAnyOther, kRanks };

Rank RankOf(const sfnt::NameEntry& e) {
  if (e.platform == sfnt::kWindowsPlatform && e.language == kWindowsUsEnglish) return kUsEnglish;
  if (e.platform == sfnt::kWindowsPlatform && (e.language & 0x3FF) == 0x009) return kWindowsEnglish;
  if (e.platform == sfnt::kMacPlatform && e.language == kMacEnglish) return kMacRomanEnglish;
  return kAnyOther;
}

std::string Decode(const sfnt::NameEntry& e, Text text) {
  const auto* bytes = e.text.data();
  return text == Text::kMacRoman ? MacRomanToUtf8(bytes, e.text.size()) : Utf16BeToUtf8(bytes, e.text.size());
}

// The first entry of `name_id` and `rank`, from `from` on, that gives some
// text: the table's order within a rank, decoding only what is tried.
std::optional<std::string> FindNameOfRank(const sfnt::NameTable& names, std::uint16_t name_id, int rank,
                                          std::size_t from) {
  for (std::size_t i = from; i < names.size(); ++i) {
    const auto entry = names.Entry(i);
    if (!entry || entry->name_id != name_id || RankOf(*entry) != rank) continue;
    const Text text = TextOf(*entry);
    if (text == Text::kUnread) continue;
    std::string decoded = Decode(*entry, text);
    if (!decoded.empty()) return decoded;
  }
  return std::nullopt;
}

}  // namespace

// The preferred entry of `name_id` that gives some text. One pass over the
// table finds each rank's first readable entry; nearly always it has text,
// and only a rank whose first entry is empty is searched further.
std::optional<std::string> FindName(const sfnt::NameTable& names, std::uint16_t name_id) {
  constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
  std::array<std::size_t, kRanks> first;
  first.fill(kNone);
  for (std::size_t i = 0; i < names.size(); ++i) {
    const auto entry = names.Entry(i);
    if (!entry || entry->name_id != name_id || TextOf(*entry) == Text::kUnread) continue;
    std::size_t& slot = first[RankOf(*entry)];
    if (slot == kNone) slot = i;
  }
  for (int rank = kUsEnglish; rank < kRanks; ++rank) {
    if (first[rank] == kNone) continue;
    const auto entry = names.Entry(first[rank]);
    std::string decoded = Decode(*entry, TextOf(*entry));
    if (!decoded.empty()) return decoded;
    if (auto later = FindNameOfRank(names, name_id, rank, first[rank] + 1)) return later;
  }
  return std::nullopt;
}

std::optional<std::string> DecodeName(const sfnt::NameEntry& entry) {
  const Text text = TextOf(entry);
  if (text == Text::kUnread) return std::nullopt;
  return Decode(entry, text);
}

namespace {

// The PostScript name: there is one whenever the face has a name-6 entry,
// empty or not. The preferred entry with some text wins; then an empty one;
// then an entry in an encoding not read here, taken as the ASCII that
// PostScript names are made of.
std::optional<std::string> FindPostScriptName(const sfnt::NameTable& names) {
  if (auto name = FindName(names, kPostScriptName)) return name;
  std::optional<std::string> unread;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const auto entry = names.Entry(i);
    if (!entry || entry->name_id != kPostScriptName) continue;
    if (TextOf(*entry) != Text::kUnread) return std::string();
    if (!unread) unread = AsciiToUtf8(entry->text.data(), entry->text.size());
  }
  return unread;
}

// The family name and the name ID it came from.
std::optional<std::pair<std::uint16_t, std::string>> FindFamilyEntry(const sfnt::NameTable& names,
                                                                     const std::optional<sfnt::Os2>& os2) {
  const bool wws = !os2 || (os2->fs_selection & kWwsBit) == 0;
  for (const std::uint16_t id : {kWwsFamilyName, kTypographicFamilyName, kFamilyName}) {
    if (id == kWwsFamilyName && !wws) continue;
    if (auto family = FindName(names, id)) return std::pair{id, *std::move(family)};
  }
  return std::nullopt;
}

std::optional<std::string> FindFamily(const sfnt::NameTable& names, const std::optional<sfnt::Os2>& os2) {
  auto entry = FindFamilyEntry(names, os2);
  if (!entry) return std::nullopt;
  return std::move(entry->second);
}

FaceStyle StyleOf(const sfnt::Os2& os2) {
  std::int32_t weight = os2.weight_class;
  // Early fonts used 1..9 for the classes 100..900.
  if (weight >= 1 && weight <= 9) weight *= 100;
  // Class 0 is a field left unset: it says nothing about the width.
  const std::int32_t width = os2.width_class == 0 ? FaceStyle::kNormalWidth : os2.width_class;
  // Bit 9 was defined in version 4; before that it is not a statement.
  std::int32_t slant = (os2.fs_selection & kItalicBit) != 0 ? FaceStyle::kItalic : FaceStyle::kUpright;
  if ((os2.fs_selection & kObliqueBit) != 0 && os2.version >= kObliqueSinceVersion) slant = FaceStyle::kOblique;
  return FaceStyle({.weight = weight, .width = width, .slant = slant});
}

// Without OS/2, head.macStyle says bold and italic, and nothing of the width.
FaceStyle StyleOf(std::uint16_t mac_style) {
  return FaceStyle({
      .weight = (mac_style & kMacBold) != 0 ? FaceStyle::kBoldWeight : FaceStyle::kNormalWeight,
      .slant = (mac_style & kMacItalic) != 0 ? FaceStyle::kItalic : FaceStyle::kUpright,
  });
}

}  // namespace

bool HasTablesToOpen(const sfnt::Face& face) {
  const bool metrics = face.Has(kHhea) && face.Has(kHmtx, /*may_run_past_end=*/true);
  if (!metrics && !(face.version() == sfnt::kAppleTrueTypeVersion && !face.Has(kHhea))) return false;
  if (face.version() == sfnt::kCffVersion) return face.Has(kCff) || face.Has(kCff2);
  return face.Has(kLoca);
}

Read<FaceTables> ReadFaceTables(const sfnt::Face& face, RangeReader& file) {
  FaceTables tables;
  if (const auto table = face.Table(sfnt::kOs2Tag); table && table->length >= sfnt::kOs2FsSelectionEnd) {
    const auto bytes = file.View(table->offset, sfnt::kOs2FsSelectionEnd);
    if (!bytes) return std::unexpected(bytes.error());
    tables.os2 = sfnt::ReadOs2(*bytes);
  }
  if (const auto table = face.Table(sfnt::kNameTag)) {
    auto read = sfnt::ReadTable(file, *table, sfnt::NameTable::kMostBytesThatMatter);
    if (!read) return std::unexpected(read.error());
    tables.name_bytes = *std::move(read);
  }
  return tables;
}

std::uint16_t FamilyNameId(const sfnt::NameTable& names, const std::optional<sfnt::Os2>& os2) {
  const auto entry = FindFamilyEntry(names, os2);
  return entry ? entry->first : 0;
}

namespace {

// Whether the face's directory is one that is listed, before any table is read.
bool Listable(const sfnt::Face& face) {
  const auto head = face.Table(sfnt::kHeadTag);
  return head && head->length >= kHeadSize && HasTablesToOpen(face);
}

// The facts of a face that Listable takes.
Read<FaceFacts> DescribeListable(const sfnt::Face& face, RangeReader& file, const FaceTables& tables) {
  const auto head = face.Table(sfnt::kHeadTag);
  const auto& os2 = tables.os2;
  const sfnt::NameTable names(tables.name_bytes);

  auto family = FindFamily(names, os2);
  if (!family) return Fails(Failure::kNotAFont);
  auto postscript = FindPostScriptName(names);
  if (!postscript) return Fails(Failure::kNotAFont);
  if (os2) return FaceFacts{*std::move(postscript), *std::move(family), StyleOf(*os2)};
  // A head of full size holds macStyle.
  const auto mac = file.View(head->offset, sfnt::kHeadMacStyleEnd);
  if (!mac) return std::unexpected(mac.error());
  return FaceFacts{*std::move(postscript), *std::move(family), StyleOf(sfnt::ReadMacStyle(*mac).value_or(0))};
}

}  // namespace

Read<FaceFacts> DescribeFace(const sfnt::Face& face, RangeReader& file) {
  if (!Listable(face)) return Fails(Failure::kNotAFont);
  auto tables = ReadFaceTables(face, file);
  if (!tables) return std::unexpected(tables.error());
  return DescribeListable(face, file, *tables);
}

Read<FaceFacts> DescribeFace(const sfnt::Face& face, RangeReader& file, const FaceTables& tables) {
  if (!Listable(face)) return Fails(Failure::kNotAFont);
  return DescribeListable(face, file, tables);
}

NameBudget::NameBudget(std::size_t file_size) {
  constexpr std::size_t kMost = std::numeric_limits<std::size_t>::max();
  constexpr std::size_t kTimes = limits::kNameBytesPerFileByte;
  constexpr std::size_t kMore = limits::kNameBytesBeyondFile;
  const std::size_t times = file_size > (kMost - kMore) / kTimes ? kMost - kMore : file_size * kTimes;
  left_ = times + kMore;
}

bool NameBudget::Spend(const sfnt::Face& face) {
  const auto table = face.Table(sfnt::kNameTag);
  return SpendBytes(table ? table->length : 0);
}

bool NameBudget::SpendBytes(std::size_t size) {
  if (size > left_) {
    left_ = 0;
    return false;
  }
  left_ -= size;
  return true;
}

}  // namespace fontengine
