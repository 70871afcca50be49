#include "base/json_string.h"

#include <array>
#include <cstdint>

#include "base/unicode.h"

namespace fontloop {
namespace {

// What one byte needs in a JSON string. Bytes at or above 0x80 start a
// UTF-8 sequence that is decoded before anything is decided.
enum class ByteClass : std::uint8_t { kPlain, kEscape, kNonAscii };

constexpr std::array<ByteClass, 256> MakeByteClasses() {
  std::array<ByteClass, 256> classes{};
  for (int b = 0; b < 256; ++b) {
    if (b < 0x20 || b == '"' || b == '\\' || b == '<' || b == '>' || b == '&') {
      classes[b] = ByteClass::kEscape;
    } else if (b >= 0x80) {
      classes[b] = ByteClass::kNonAscii;
    } else {
      classes[b] = ByteClass::kPlain;
    }
  }
  return classes;
}

constexpr std::array<ByteClass, 256> kByteClasses = MakeByteClasses();

constexpr char kHexDigits[] = "0123456789abcdef";

// The escape of one ASCII byte that cannot be written as it is.
void AppendAsciiEscape(std::string& out, unsigned char b) {
  switch (b) {
    case '"': out += "\\\""; return;
    case '\\': out += "\\\\"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    default: break;
  }
  // Control bytes and the HTML-sensitive < > &, so that the body can never
  // be read as markup by a browser that second-guesses its type.
  const char escape[] = {'\\', 'u', '0', '0', kHexDigits[b >> 4], kHexDigits[b & 0x0F]};
  out.append(escape, sizeof escape);
}

}  // namespace

void AppendJsonString(std::string& out, std::string_view s) {
  out += '"';
  // Plain bytes are copied in runs; a run ends only where something must be
  // escaped.
  std::size_t run_start = 0;
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    switch (kByteClasses[b]) {
      case ByteClass::kPlain:
        ++i;
        continue;
      case ByteClass::kEscape:
        out.append(s.data() + run_start, i - run_start);
        AppendAsciiEscape(out, b);
        run_start = ++i;
        continue;
      case ByteClass::kNonAscii:
        break;
    }
    const unicode::Decoded d = unicode::DecodeUtf8(s, i);
    if (d.valid && d.code_point != 0x2028 && d.code_point != 0x2029) {
      i += d.length;
      continue;
    }
    out.append(s.data() + run_start, i - run_start);
    if (!d.valid) {
      out += "\\ufffd";  // one per byte: an invalid decode consumes exactly one
    } else if (d.code_point == 0x2028) {
      out += "\\u2028";  // line separators end a line in JavaScript source
    } else {
      out += "\\u2029";
    }
    i += d.length;
    run_start = i;
  }
  out.append(s.data() + run_start, s.size() - run_start);
  out += '"';
}

}  // namespace fontloop
