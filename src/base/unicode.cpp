/*
 * Decodes UTF-8 one step at a time and answers character questions from sorted tables.
 * Lower-casing a string chains the two: decode, map, encode again, with bytes that do not decode
 * copied through. The lookups are binary searches, except for white space, which is a linear scan.
 */
#include "base/unicode.h"

#include <algorithm>
#include <cstdint>

#include "utf8.h"

namespace fontloop::unicode {
namespace {

struct CaseMapping {
  char32_t from;
  char32_t to;
};
struct CodePointRange {
  char32_t first;
  char32_t last;
};
struct ScriptRun {
  char32_t first;
  char32_t last;
  int script;
};

#include "base/unicode_tables.inc"

bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

}  // namespace

// `pos` must be below s.size(), since the first byte is read unchecked.
Decoded DecodeUtf8(std::string_view s, std::size_t pos) {
  const Decoded invalid{0xFFFD, 1, false};
  const auto b0 = static_cast<unsigned char>(s[pos]);
  if (b0 < 0x80) return {b0, 1, true};
  std::size_t len;
  char32_t cp;
  // The smallest value that needs this length; anything lower is an overlong form, as C0 80 would
  // be for U+0000.
  char32_t min;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return invalid;
  }
  if (s.size() - pos < len) return invalid;
  for (std::size_t i = 1; i < len; ++i) {
    const auto b = static_cast<unsigned char>(s[pos + i]);
    if (!IsContinuation(b)) return invalid;
    // Each continuation byte adds six bits: C3 A9 gives 0x03, then (0x03 << 6) | 0x29 = 0xE9.
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return invalid;
  return {cp, len, true};
}

void AppendUtf8(std::string& out, char32_t cp) { fontengine::AppendUtf8(out, cp); }

char32_t SimpleLower(char32_t cp) {
  if (cp < 0x80) return (cp >= 'A' && cp <= 'Z') ? cp + 32 : cp;
  // Needs kSimpleLower sorted by `from`; the search stops at the first entry not below `cp`, which
  // may belong to a later character.
  const auto* it = std::lower_bound(std::begin(kSimpleLower), std::end(kSimpleLower), cp,
                                    [](const CaseMapping& m, char32_t c) { return m.from < c; });
  return (it != std::end(kSimpleLower) && it->from == cp) ? it->to : cp;
}

std::string SimpleLowerUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const Decoded d = DecodeUtf8(s, i);
    if (d.valid) {
      AppendUtf8(out, SimpleLower(d.code_point));
    } else {
      // The raw byte is copied because encoding the decoder's U+FFFD would replace it; length 1
      // then retries at the next byte.
      out += s[i];
    }
    i += d.length;
  }
  return out;
}

bool IsWhiteSpace(char32_t cp) {
  return std::any_of(std::begin(kWhiteSpace), std::end(kWhiteSpace),
                     [cp](const CodePointRange& r) { return cp >= r.first && cp <= r.last; });
}

int ScriptOf(char32_t code_point) {
  // Finds the first run starting after the code point, so only the run before it can hold it. This
  // needs runs sorted and not overlapping; a code point in a gap between two runs is unknown.
  const auto* run = std::upper_bound(std::begin(kScripts), std::end(kScripts), code_point,
                                     [](char32_t cp, const ScriptRun& r) { return cp < r.first; });
  if (run == std::begin(kScripts)) return kScriptUnknown;
  --run;
  return code_point <= run->last ? run->script : kScriptUnknown;
}

}  // namespace fontloop::unicode
