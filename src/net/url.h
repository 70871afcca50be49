// Percent-decoding, for URL paths and for query strings.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace fontloop::net {

// Decodes every "%XX"; with plus_is_space (query strings) "+" becomes a
// space, else it stays "+". nullopt on a bad or cut-off escape.
std::optional<std::string> PercentDecode(std::string_view s, bool plus_is_space);

}  // namespace fontloop::net
