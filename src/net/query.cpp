/*
 * Splits and decodes a raw query once, in the constructor, into pairs that lookups then scan in
 * order. ParseInt64 stands apart and reads any text, such as a value from Get.
 */
#include "net/query.h"

#include <charconv>

#include "net/url.h"

namespace fontloop {

namespace {

// The next "&" or ";" from `pos`, or npos.
std::size_t NextSeparator(std::string_view raw, std::size_t pos) {
  for (; pos < raw.size(); ++pos)
    if (raw[pos] == '&' || raw[pos] == ';') return pos;
  return std::string_view::npos;
}

}  // namespace

Query::Query(std::string_view raw) {
  pairs_.reserve(4);  // a signed request's t, r, s and perhaps fn
  std::size_t pos = 0;
  // "<=" because a trailing separator leaves pos at the size: "a=1&" runs once more, on an empty
  // pair, and ends there.
  while (pos <= raw.size()) {
    const std::size_t end = NextSeparator(raw, pos);
    const std::string_view pair = raw.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    if (!pair.empty()) {
      const std::size_t eq = pair.find('=');
      // Decoded after the split, so an escaped "%26" or "%3D" stays inside its key or value.
      auto key = net::PercentDecode(pair.substr(0, eq), /*plus_is_space=*/true);
      auto value = eq == std::string_view::npos ? std::optional<std::string>("")
                                                : net::PercentDecode(pair.substr(eq + 1), /*plus_is_space=*/true);
      if (key && value) pairs_.emplace_back(std::move(*key), std::move(*value));
    }
    if (end == std::string_view::npos) break;
    pos = end + 1;
  }
}

std::string_view Query::Get(std::string_view key) const {
  for (const auto& [k, v] : pairs_)
    if (k == key) return v;
  return {};
}

std::optional<std::int64_t> ParseInt64(std::string_view s) {
  // from_chars takes a "-" but not a "+".
  if (s.starts_with('+')) {
    s.remove_prefix(1);
    // Otherwise "+-5" would lose its "+" and parse as -5.
    if (s.starts_with('-') || s.starts_with('+')) return std::nullopt;
  }
  if (s.empty()) return std::nullopt;
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, 10);
  // from_chars stops at the first character it cannot use: "1.5" gives 1 with `end` at the ".",
  // which is refused here.
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

}  // namespace fontloop
