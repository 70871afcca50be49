/*
 * Scans a face's name records once for each name ID tried, ranks them by platform, encoding and
 * language, and decodes only the winner to UTF-8. FamilyNameOf sets the order of the IDs and moves
 * on when FindName finds no usable record. RankOf and Decode depend on each other: Decode treats
 * everything outside the Macintosh platform as big-endian UTF-16, so RankOf must turn away
 * encodings that are stored otherwise.
 */
#include "family_name.h"

#include <optional>

#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_IDS_H
#include FT_TRUETYPE_TABLES_H

#include "name_text.h"

namespace fontengine {
namespace {

constexpr FT_UShort kWwsFamilyFlag = 1u << 8;
constexpr FT_UShort kUsEnglish = 0x0409;
constexpr int kUnusable = -1;

bool IsWindowsUnicode(const FT_SfntName& n) {
  return n.encoding_id == TT_MS_ID_SYMBOL_CS || n.encoding_id == TT_MS_ID_UNICODE_CS || n.encoding_id == TT_MS_ID_UCS_4;
}

// Lower is better; kUnusable for entries this engine cannot decode.
int RankOf(const FT_SfntName& n) {
  switch (n.platform_id) {
    case TT_PLATFORM_MICROSOFT:
      if (!IsWindowsUnicode(n)) return kUnusable;
      if (n.language_id == kUsEnglish) return 0;
      // The low ten bits of a Windows language ID hold the primary language: British English,
      // 0x0809, masks to 0x009.
      if ((n.language_id & 0x3FF) == 0x009) return 1;
      return 4;
    case TT_PLATFORM_MACINTOSH:
      if (n.encoding_id != TT_MAC_ID_ROMAN) return kUnusable;
      return n.language_id == TT_MAC_LANGID_ENGLISH ? 2 : 3;
    case TT_PLATFORM_APPLE_UNICODE:
    case TT_PLATFORM_ISO:
      return 5;
    default:
      return kUnusable;
  }
}

std::string Decode(const FT_SfntName& n) {
  // RankOf lets through only the Roman encoding on this platform, so no other Macintosh script
  // gets here.
  if (n.platform_id == TT_PLATFORM_MACINTOSH) return MacRomanToUtf8(n.string, n.string_len);
  return Utf16BeToUtf8(n.string, n.string_len);
}

std::optional<std::string> FindName(FT_Face face, FT_UShort name_id) {
  const FT_UInt count = FT_Get_Sfnt_Name_Count(face);
  std::optional<FT_SfntName> best;
  int best_rank = kUnusable;
  for (FT_UInt i = 0; i < count; ++i) {
    FT_SfntName n;
    if (FT_Get_Sfnt_Name(face, i, &n) != 0) continue;
    if (n.name_id != name_id || n.string_len == 0 || n.string == nullptr) continue;
    const int rank = RankOf(n);
    if (rank == kUnusable) continue;
    // The strict comparison keeps the earliest of equally ranked records: for ranks 4, 2, 2 the
    // second record wins.
    if (!best || rank < best_rank) {
      best = n;
      best_rank = rank;
    }
  }
  if (!best) return std::nullopt;
  return Decode(*best);
}

bool NamesFollowWws(FT_Face face) {
  // The table belongs to the face and is not freed here. It is null when the font has no OS/2
  // table, which counts as the flag being clear, so name 21 is still tried.
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  return os2 != nullptr && (os2->fsSelection & kWwsFamilyFlag) != 0;
}

}  // namespace

std::string FamilyNameOf(FT_Face face) {
  if (FT_IS_SFNT(face)) {
    std::optional<std::string> name;
    if (!NamesFollowWws(face)) name = FindName(face, TT_NAME_ID_WWS_FAMILY);
    if (!name) name = FindName(face, TT_NAME_ID_TYPOGRAPHIC_FAMILY);
    if (!name) name = FindName(face, TT_NAME_ID_FONT_FAMILY);
    if (name) return *std::move(name);
  }
  // FreeType may leave family_name null, and a std::string must not be built from a null pointer.
  return face->family_name != nullptr ? std::string(face->family_name) : std::string();
}

}  // namespace fontengine
