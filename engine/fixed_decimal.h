// A 16.16 fixed value as text: header-only, so that the engine's PostScript
// names and the service's JSON write coordinates by the one rule.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace fontengine {

// The shortest decimal that reads back to `value` ("400", "12.5", "-0.5"):
// five digits after the point always do, since they tell 1/65536 apart.
inline std::string FixedToDecimal(std::int32_t value) {
  const double exact = value / 65536.0;
  char text[32];
  for (int digits = 0;; ++digits) {
    const auto end = std::to_chars(text, text + sizeof text, exact, std::chars_format::fixed, digits).ptr;
    *end = '\0';
    if (digits == 5 || std::llround(std::strtod(text, nullptr) * 65536.0) == value) {
      return value == 0 ? std::string("0") : std::string(text, end);
    }
  }
}

}  // namespace fontengine
