// Reading a raw query string by the rules of form decoding.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fontloop {

// Pairs in query order. The string is split at every "&" and ";"; each pair
// at its first "="; keys and values are percent-decoded with "+" as a space.
// Empty pairs and pairs that fail to decode are dropped.
class Query {
 public:
  explicit Query(std::string_view raw);
  // The first value of key, or the empty text when the key is absent. It
  // lives as long as the Query.
  std::string_view Get(std::string_view key) const;

 private:
  std::vector<std::pair<std::string, std::string>> pairs_;
};

// A base-10 signed 64-bit integer: an optional "+" or "-" and digits, nothing
// else. nullopt when it does not parse or lies beyond the 64-bit range.
std::optional<std::int64_t> ParseInt64(std::string_view s);

}  // namespace fontloop
