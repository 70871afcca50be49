// The few Unicode facts that names need: UTF-8 decoding that keeps invalid
// bytes, the simple lower-case mapping, the White_Space property and the
// Script property.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace fontloop::unicode {

// One step of UTF-8 decoding at s[pos]. A byte that does not start a valid
// sequence (overlong forms, surrogates and values past U+10FFFF included) is
// reported as invalid with length 1.
struct Decoded {
  char32_t code_point;  // meaningful only when valid
  std::size_t length;   // bytes consumed, at least 1
  bool valid;
};
Decoded DecodeUtf8(std::string_view s, std::size_t pos);

// Appends the UTF-8 form of `code_point`; a surrogate or a value past
// U+10FFFF, which has none, is appended as U+FFFD. The engine's names are
// encoded by the same code (engine/utf8.h).
void AppendUtf8(std::string& out, char32_t code_point);

// The Unicode simple lower-case mapping: one code point to one code point,
// no locale rules. Code points without a mapping map to themselves.
char32_t SimpleLower(char32_t code_point);

// Lower-cases every valid UTF-8 character of s; invalid bytes pass through.
std::string SimpleLowerUtf8(std::string_view s);

bool IsWhiteSpace(char32_t code_point);

// The Script property as a small number: the order of first appearance in
// the Unicode data's Scripts.txt, with the two that belong to no one script
// first. Equal numbers mean the same script.
inline constexpr int kScriptCommon = 0;     // digits, punctuation, symbols
inline constexpr int kScriptInherited = 1;  // combining marks that take the script of what they follow
inline constexpr int kScriptUnknown = -1;   // unassigned code points
int ScriptOf(char32_t code_point);

}  // namespace fontloop::unicode
