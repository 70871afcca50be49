#include <algorithm>
#include <charconv>
#include <string>
#include <vector>

#include "main/connection_user.h"

namespace fontloop {
namespace {

// Splits at runs of spaces.
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && line[at] == ' ') ++at;
    const std::size_t end = std::min(line.find(' ', at), line.size());
    if (end > at) fields.push_back(line.substr(at, end - at));
    at = end;
  }
  return fields;
}

template <class T>
std::optional<T> ParseNumber(std::string_view text, int base) {
  T value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The kernel prints an address as the 32-bit words of its bytes in network
// order, each read as a number of this machine's byte order: 127.0.0.1 is
// 0100007F on a little-endian machine. So the text is compared with the
// loopback address written the same way here, whatever the byte order.
std::string LoopbackText(bool v6) {
  const std::uint8_t v4[4] = {127, 0, 0, 1};
  const std::uint8_t mapped[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 127, 0, 0, 1};
  const std::uint8_t* bytes = v6 ? mapped : v4;
  const std::size_t words = v6 ? 4 : 1;
  std::string text;
  for (std::size_t w = 0; w < words; ++w) {
    std::uint32_t word = 0;
    std::copy_n(bytes + 4 * w, 4, reinterpret_cast<std::uint8_t*>(&word));
    char digits[9];
    const auto end = std::to_chars(digits, digits + 8, word, 16).ptr;
    std::string part(digits, end);
    part.insert(0, 8 - part.size(), '0');
    std::transform(part.begin(), part.end(), part.begin(), [](char c) { return c >= 'a' ? c - 32 : c; });
    text += part;
  }
  return text;
}

bool IsEndpoint(std::string_view field, std::string_view address, std::uint16_t port) {
  const std::size_t colon = field.find(':');
  if (colon == std::string_view::npos || field.substr(0, colon) != address) return false;
  const auto parsed = ParseNumber<std::uint16_t>(field.substr(colon + 1), 16);
  return parsed && *parsed == port;
}

}  // namespace

std::optional<std::uint32_t> SocketOwner(std::string_view table, bool v6, std::uint16_t local_port,
                                         std::uint16_t remote_port) {
  const std::string loopback = LoopbackText(v6);
  // Each line: "sl local rem st tx:rx tr:when retrnsmt uid timeout inode ..."
  while (!table.empty()) {
    const std::size_t end = std::min(table.find('\n'), table.size());
    const std::string_view line = table.substr(0, end);
    table.remove_prefix(std::min(end + 1, table.size()));
    const auto fields = Fields(line);
    if (fields.size() < 8 || !IsEndpoint(fields[1], loopback, local_port) ||
        !IsEndpoint(fields[2], loopback, remote_port))
      continue;
    return ParseNumber<std::uint32_t>(fields[7], 10);
  }
  return std::nullopt;
}

}  // namespace fontloop
