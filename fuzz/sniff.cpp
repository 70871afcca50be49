// Content sniffing of a file's first 512 bytes (the input, cut or padded
// with zero bytes, as the file endpoint fills its buffer): the answer is
// always one of the known types, and the font rows and the text rule hold.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "check.h"
#include "service/sniff.h"

namespace {

using fontloop::fuzz::Check;
using namespace std::string_view_literals;

constexpr std::string_view kEmbeddedOpenType = "application/vnd.ms-fontobject";
constexpr std::string_view kUtf8Text = "text/plain; charset=utf-8";
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// The types of the groups tested before the fonts: markup and documents,
// text with a byte order mark, images, audio and video.
constexpr std::array<std::string_view, 21> kTypesBeforeFonts = {
    "text/html; charset=utf-8", "text/xml; charset=utf-8", "application/pdf", "application/postscript",
    "text/plain; charset=utf-16be", "text/plain; charset=utf-16le", kUtf8Text, "image/gif", "image/png",
    "image/jpeg", "image/bmp", "image/x-icon", "image/webp", "audio/aiff", "audio/mpeg", "application/ogg",
    "audio/midi", "video/avi", "audio/wave", "video/mp4", "video/webm",
};

struct FontRow {
  std::string_view magic;
  std::string_view type;
};
constexpr std::array<FontRow, 5> kFontRows = {{
    {"\0\x01\0\0"sv, "font/ttf"},
    {"OTTO", "font/otf"},
    {"ttcf", "font/collection"},
    {"wOFF", "font/woff"},
    {"wOF2", "font/woff2"},
}};

// The types of the groups after the fonts: archives, WebAssembly, text, and
// the answer when nothing matches.
constexpr std::array<std::string_view, 6> kTypesAfterFonts = {
    "application/x-gzip", "application/zip", "application/x-rar-compressed", "application/wasm", kUtf8Text,
    "application/octet-stream",
};

template <std::size_t N>
bool OneOf(std::string_view type, const std::array<std::string_view, N>& types) {
  return std::find(types.begin(), types.end(), type) != types.end();
}

bool IsFontType(std::string_view type) {
  return type == kEmbeddedOpenType ||
         std::any_of(kFontRows.begin(), kFontRows.end(), [&](const FontRow& row) { return row.type == type; });
}

bool IsBinaryControl(std::uint8_t b) {
  return b <= 0x08 || b == 0x0B || (b >= 0x0E && b <= 0x1A) || (b >= 0x1C && b <= 0x1F);
}

bool IsLeadingWhiteSpace(std::uint8_t b) { return b == '\t' || b == '\n' || b == '\f' || b == '\r' || b == ' '; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // On the heap and exactly the sniff length, so that a read past its end is caught.
  std::vector<std::uint8_t> buffer(fontloop::kSniffLength, 0);
  std::memcpy(buffer.data(), data, std::min(size, buffer.size()));
  const std::string_view bytes(reinterpret_cast<const char*>(buffer.data()), buffer.size());
  const std::string_view type =
      fontloop::DetectContentType(std::span<const std::uint8_t, fontloop::kSniffLength>(buffer.data(), buffer.size()));

  Check(OneOf(type, kTypesBeforeFonts) || IsFontType(type) || OneOf(type, kTypesAfterFonts), "unknown type",
        {type});

  // The font rows, in their order: "LP" at 34 first, then the magic numbers.
  // No earlier group matches a buffer that begins with a font's magic number.
  const bool embedded_open_type = bytes.substr(34, 2) == "LP";
  for (const FontRow& row : kFontRows) {
    if (bytes.starts_with(row.magic)) {
      Check(type == (embedded_open_type ? kEmbeddedOpenType : row.type), "font magic number not sniffed as its type",
            {row.magic, type});
    }
    if (type == row.type) Check(bytes.starts_with(row.magic), "font type without its magic number", {type});
  }
  if (type == kEmbeddedOpenType) Check(embedded_open_type, "embedded OpenType without \"LP\" at 34");
  if (embedded_open_type && type != kEmbeddedOpenType) {
    Check(OneOf(type, kTypesBeforeFonts), "\"LP\" at 34 lost to a later group", {type});
  }

  // Text: after the leading white space, no binary control byte at all.
  const auto first = std::find_if_not(buffer.begin(), buffer.end(), IsLeadingWhiteSpace);
  const bool text = std::none_of(first, buffer.end(), IsBinaryControl);
  if (type == kUtf8Text && !bytes.starts_with(kUtf8Bom)) Check(text, "binary bytes sniffed as text");
  if (text) Check(type != "application/octet-stream", "text not sniffed as text");
  return 0;
}
