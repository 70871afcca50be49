// UTF-8 encoding of one code point: the one encoder of the engine and of the
// service, header-only so that the engine, a library of its own, carries it
// without anything of the service.
#pragma once

#include <string>

namespace fontengine {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// Appends the UTF-8 form of `code_point`; U+0000 is one zero byte. A value
// that is no Unicode scalar value (a surrogate, U+D800..U+DFFF, or anything
// past U+10FFFF) has no UTF-8 form and is appended as U+FFFD, so what comes
// out is valid UTF-8 whatever goes in.
inline void AppendUtf8(std::string& out, char32_t code_point) {
  char32_t cp = code_point;
  if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = kReplacementCharacter;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace fontengine
