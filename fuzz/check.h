// What a fuzz target does when an invariant breaks: say which one, with the
// texts involved made readable, and abort so that libFuzzer keeps the input.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <source_location>
#include <string>
#include <string_view>

namespace fontloop::fuzz {

// Bytes as a C-like literal: printable ASCII as it is, the rest as \xNN.
inline std::string Printable(std::string_view bytes) {
  std::string out = "\"";
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b < 0x7F && b != '"' && b != '\\') {
      out += c;
    } else {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\x%02x", b);
      out += escape;
    }
  }
  return out + "\"";
}

// Aborts with `what` and the texts that show the failure when `ok` is false.
inline void Check(bool ok, std::string_view what, std::initializer_list<std::string_view> texts = {},
                  std::source_location where = std::source_location::current()) {
  if (ok) return;
  std::fprintf(stderr, "%s:%u: invariant failed: %.*s\n", where.file_name(), static_cast<unsigned>(where.line()),
               static_cast<int>(what.size()), what.data());
  for (const std::string_view text : texts) std::fprintf(stderr, "  %s\n", Printable(text).c_str());
  std::abort();
}

}  // namespace fontloop::fuzz
