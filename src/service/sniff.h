// Content type sniffing of a file's first bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace fontloop {

inline constexpr std::size_t kSniffLength = 512;

// The content type of the sniff buffer: the first bytes of a file, padded
// with zero bytes to kSniffLength.
std::string_view DetectContentType(std::span<const std::uint8_t, kSniffLength> buffer);

}  // namespace fontloop
