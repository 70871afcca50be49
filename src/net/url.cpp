#include "net/url.h"

#include "base/hex.h"

namespace fontloop::net {

std::optional<std::string> PercentDecode(std::string_view s, bool plus_is_space) {
  // Decoding only shortens: the text is copied once and rewritten in place.
  std::string out(s);
  std::size_t written = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '%') {
      if (i + 2 >= s.size()) return std::nullopt;
      const int hi = HexDigitValue(s[i + 1]);
      const int lo = HexDigitValue(s[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      c = static_cast<char>(hi * 16 + lo);
      i += 2;
    } else if (plus_is_space && c == '+') {
      c = ' ';
    }
    out[written++] = c;
  }
  out.resize(written);
  return out;
}

}  // namespace fontloop::net
