#include "service/sniff.h"

#include <array>
#include <string_view>

namespace fontloop {
namespace {

using namespace std::string_view_literals;
using Buffer = std::span<const std::uint8_t, kSniffLength>;

enum class Test : std::uint8_t {
  kExact,   // pattern at offset, byte for byte
  kMasked,  // pattern at offset, each byte compared under its mask byte
  kHtml,    // a tag, ASCII case ignored, followed by a space or '>'
  kMp4,     // an ISO base media "ftyp" box naming an mp4 brand
  kWebM,    // an EBML header whose DocType is "webm"
  kText,    // no binary control byte at all
};

struct Signature {
  Test test;
  std::string_view pattern;
  std::string_view mask;  // kMasked only; same length as pattern
  std::size_t offset;     // where the pattern starts, after any skipped white space
  bool skip_white_space;
  std::string_view type;
};

constexpr std::string_view kHtmlType = "text/html; charset=utf-8";

constexpr Signature Exact(std::string_view pattern, std::string_view type, std::size_t offset = 0) {
  return {Test::kExact, pattern, {}, offset, false, type};
}
constexpr Signature Masked(std::string_view pattern, std::string_view mask, std::string_view type) {
  return {Test::kMasked, pattern, mask, 0, false, type};
}
constexpr Signature Html(std::string_view tag) { return {Test::kHtml, tag, {}, 0, true, kHtmlType}; }
constexpr Signature Special(Test test, std::string_view type, bool skip_white_space = false) {
  return {test, {}, {}, 0, skip_white_space, type};
}

// The first entry that matches names the type, so the order is the meaning.
// Embedded zero bytes are why every pattern is a sized literal.
constexpr std::array kSignatures = {
    // Markup and documents.
    Html("<!DOCTYPE HTML"),
    Html("<HTML"),
    Html("<HEAD"),
    Html("<SCRIPT"),
    Html("<IFRAME"),
    Html("<H1"),
    Html("<DIV"),
    Html("<FONT"),
    Html("<TABLE"),
    Html("<A"),
    Html("<STYLE"),
    Html("<TITLE"),
    Html("<B"),
    Html("<BODY"),
    Html("<BR"),
    Html("<P"),
    Html("<!--"),
    Signature{Test::kExact, "<?xml"sv, {}, 0, true, "text/xml; charset=utf-8"},
    Exact("%PDF-"sv, "application/pdf"),
    Exact("%!PS-Adobe-"sv, "application/postscript"),

    // Text with a byte order mark.
    Exact("\xFE\xFF"sv, "text/plain; charset=utf-16be"),
    Exact("\xFF\xFE"sv, "text/plain; charset=utf-16le"),
    Exact("\xEF\xBB\xBF"sv, "text/plain; charset=utf-8"),

    // Images.
    Exact("GIF87a"sv, "image/gif"),
    Exact("GIF89a"sv, "image/gif"),
    Exact("\x89PNG\r\n\x1A\n"sv, "image/png"),
    Exact("\xFF\xD8\xFF"sv, "image/jpeg"),
    Exact("BM"sv, "image/bmp"),
    Exact("\0\0\x01\0"sv, "image/x-icon"),
    Exact("\0\0\x02\0"sv, "image/x-icon"),
    Masked("RIFF\0\0\0\0WEBPVP"sv, "\xFF\xFF\xFF\xFF\0\0\0\0\xFF\xFF\xFF\xFF\xFF\xFF"sv, "image/webp"),

    // Audio and video.
    Masked("FORM\0\0\0\0AIFF"sv, "\xFF\xFF\xFF\xFF\0\0\0\0\xFF\xFF\xFF\xFF"sv, "audio/aiff"),
    Exact("ID3"sv, "audio/mpeg"),
    Exact("OggS\0"sv, "application/ogg"),
    Exact("MThd\0\0\0\x06"sv, "audio/midi"),
    Masked("RIFF\0\0\0\0AVI "sv, "\xFF\xFF\xFF\xFF\0\0\0\0\xFF\xFF\xFF\xFF"sv, "video/avi"),
    Masked("RIFF\0\0\0\0WAVE"sv, "\xFF\xFF\xFF\xFF\0\0\0\0\xFF\xFF\xFF\xFF"sv, "audio/wave"),
    Special(Test::kMp4, "video/mp4"),
    Special(Test::kWebM, "video/webm"),

    // Fonts. An embedded OpenType header has its magic number at byte 34,
    // after size and version fields of any value.
    Exact("LP"sv, "application/vnd.ms-fontobject", 34),
    Exact("\0\x01\0\0"sv, "font/ttf"),
    Exact("OTTO"sv, "font/otf"),
    Exact("ttcf"sv, "font/collection"),
    Exact("wOFF"sv, "font/woff"),
    Exact("wOF2"sv, "font/woff2"),

    // Archives.
    Exact("\x1F\x8B\x08"sv, "application/x-gzip"),
    Exact("PK\x03\x04"sv, "application/zip"),
    Exact("Rar!\x1A\x07\0"sv, "application/x-rar-compressed"),
    Exact("Rar!\x1A\x07\x01\0"sv, "application/x-rar-compressed"),

    // Programs.
    Exact("\0asm\x01\0\0\0"sv, "application/wasm"),

    Special(Test::kText, "text/plain; charset=utf-8", true),
};

constexpr std::string_view kUnknownType = "application/octet-stream";

bool IsSniffWhiteSpace(std::uint8_t b) {
  return b == '\t' || b == '\n' || b == '\f' || b == '\r' || b == ' ';
}

std::size_t SkipWhiteSpace(Buffer buffer) {
  std::size_t i = 0;
  while (i < buffer.size() && IsSniffWhiteSpace(buffer[i])) ++i;
  return i;
}

bool Fits(Buffer buffer, std::size_t start, std::size_t length) {
  return start <= buffer.size() && length <= buffer.size() - start;
}

bool MatchesExact(Buffer buffer, std::size_t start, std::string_view pattern) {
  if (!Fits(buffer, start, pattern.size())) return false;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (buffer[start + i] != static_cast<std::uint8_t>(pattern[i])) return false;
  }
  return true;
}

bool MatchesMasked(Buffer buffer, std::size_t start, std::string_view pattern, std::string_view mask) {
  if (!Fits(buffer, start, pattern.size())) return false;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const auto m = static_cast<std::uint8_t>(mask[i]);
    if ((buffer[start + i] & m) != (static_cast<std::uint8_t>(pattern[i]) & m)) return false;
  }
  return true;
}

// The tag in upper case; a letter of the buffer matches in either case.
bool MatchesHtmlTag(Buffer buffer, std::size_t start, std::string_view tag) {
  if (!Fits(buffer, start, tag.size() + 1)) return false;
  for (std::size_t i = 0; i < tag.size(); ++i) {
    const auto want = static_cast<std::uint8_t>(tag[i]);
    std::uint8_t got = buffer[start + i];
    if (want >= 'A' && want <= 'Z') got &= 0xDF;
    if (got != want) return false;
  }
  const std::uint8_t end = buffer[start + tag.size()];
  return end == ' ' || end == '>';
}

std::uint32_t ReadBigEndian32(Buffer buffer, std::size_t at) {
  return (std::uint32_t{buffer[at]} << 24) | (std::uint32_t{buffer[at + 1]} << 16) |
         (std::uint32_t{buffer[at + 2]} << 8) | std::uint32_t{buffer[at + 3]};
}

// The first box of an MP4 file is "ftyp": its major brand, or one of the
// compatible brands after the minor version, starts with "mp4".
bool MatchesMp4(Buffer buffer) {
  const std::uint32_t box_size = ReadBigEndian32(buffer, 0);
  if (box_size > buffer.size() || box_size % 4 != 0) return false;
  if (!MatchesExact(buffer, 4, "ftyp")) return false;
  if (MatchesExact(buffer, 8, "mp4")) return true;
  for (std::size_t at = 16; at < box_size; at += 4) {
    if (MatchesExact(buffer, at, "mp4")) return true;
  }
  return false;
}

// The length in bytes of an EBML variable-size integer: one more than the count of leading zero bits of its first byte, at most 8.
std::size_t EbmlVintLength(std::uint8_t first) {
  std::size_t length = 1;
  for (std::uint8_t mask = 0x80; length < 8 && (first & mask) == 0; mask >>= 1) ++length;
  return length;
}

// An EBML document whose DocType element (ID 42 82), found within the
// header's first bytes, holds "webm", possibly after zero padding.
bool MatchesWebM(Buffer buffer) {
  constexpr std::size_t kSearchEnd = 38;
  if (!MatchesExact(buffer, 0, "\x1A\x45\xDF\xA3"sv)) return false;
  for (std::size_t at = 4; at < kSearchEnd && at + 1 < buffer.size(); ++at) {
    if (buffer[at] != 0x42 || buffer[at + 1] != 0x82) continue;
    std::size_t data = at + 2;
    data += EbmlVintLength(buffer[data]);
    if (data + 4 >= buffer.size()) return false;
    while (data + 4 < buffer.size() && buffer[data] == 0) ++data;
    return MatchesExact(buffer, data, "webm");
  }
  return false;
}

bool IsBinaryControl(std::uint8_t b) {
  return b <= 0x08 || b == 0x0B || (b >= 0x0E && b <= 0x1A) || (b >= 0x1C && b <= 0x1F);
}

bool MatchesText(Buffer buffer, std::size_t start) {
  for (std::size_t i = start; i < buffer.size(); ++i) {
    if (IsBinaryControl(buffer[i])) return false;
  }
  return true;
}

bool Matches(const Signature& sig, Buffer buffer, std::size_t first_non_space) {
  const std::size_t start = (sig.skip_white_space ? first_non_space : 0) + sig.offset;
  switch (sig.test) {
    case Test::kExact: return MatchesExact(buffer, start, sig.pattern);
    case Test::kMasked: return MatchesMasked(buffer, start, sig.pattern, sig.mask);
    case Test::kHtml: return MatchesHtmlTag(buffer, start, sig.pattern);
    case Test::kMp4: return MatchesMp4(buffer);
    case Test::kWebM: return MatchesWebM(buffer);
    case Test::kText: return MatchesText(buffer, start);
  }
  return false;
}

}  // namespace

std::string_view DetectContentType(std::span<const std::uint8_t, kSniffLength> buffer) {
  const std::size_t first_non_space = SkipWhiteSpace(buffer);
  for (const Signature& sig : kSignatures) {
    if (Matches(sig, buffer, first_non_space)) return sig.type;
  }
  return kUnknownType;
}

}  // namespace fontloop
