/*
 * Feeds short byte strings to DetectContentType through Sniff, which pads them the way the
 * function's contract asks, and compares the type found. The cases sit in one table per family,
 * all run by the same parameterized test. The padding matters to many outcomes: zero bytes are
 * binary, so text shorter than the buffer is reported as binary, and a case that expects plain
 * text needs a full buffer, which Long supplies.
 */
#include "service/sniff.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace fontloop {
namespace {

using namespace std::string_literals;
using namespace std::string_view_literals;

// What a file of these bytes gives: its first bytes, then zero bytes.
std::string_view Sniff(std::string_view file_start) {
  std::array<std::uint8_t, kSniffLength> buffer{};
  // Bytes past kSniffLength are dropped, so a longer input behaves like a longer file.
  const std::size_t n = std::min(file_start.size(), buffer.size());
  std::copy_n(reinterpret_cast<const std::uint8_t*>(file_start.data()), n, buffer.begin());
  // The result may outlive the local buffer, because the types are string literals.
  return DetectContentType(buffer);
}

// A file of at least kSniffLength bytes: the start, then filler up to the end.
std::string Long(std::string_view start, char filler = 'x') {
  std::string s(start);
  // 512 + 16 = 528 bytes fill the whole buffer, so no zero padding can turn the text into binary.
  s.resize(kSniffLength + 16, filler);
  return s;
}

// A TrueType header with "LP" at bytes 34 and 35.
std::string WithLpAt34(std::string_view start) {
  std::string s(start);
  // The filler is a binary control byte, so an input that misses every signature cannot pass as
  // text.
  s.resize(36, '\x01');
  s[34] = 'L';
  s[35] = 'P';
  return s;
}

constexpr std::string_view kHtml = "text/html; charset=utf-8";
constexpr std::string_view kText = "text/plain; charset=utf-8";
constexpr std::string_view kBinary = "application/octet-stream";

struct SniffCase {
  const char* name;
  // Owns its bytes and their count. Inputs with zero bytes need the s suffix, since a plain
  // literal would end at the first zero: the TrueType tag would become an empty string.
  std::string input;
  std::string_view type;
};
// A failure names its case, not the bytes of the struct.
void PrintTo(const SniffCase& c, std::ostream* os) { *os << c.name; }

class SniffTest : public ::testing::TestWithParam<SniffCase> {};

TEST_P(SniffTest, DetectsType) {
  const SniffCase& c = GetParam();
  EXPECT_EQ(Sniff(c.input), c.type);
}

// Cases that must fall through to plain text are wrapped in Long, while "<html" is left short on
// purpose: the zero after it neither ends the tag nor counts as text. Only the markup entries skip
// leading white space, so a space before "%PDF-" leaves plain text.
const SniffCase kMarkupCases[] = {
    {"Doctype", "<!DOCTYPE HTML>", kHtml},
    {"DoctypeLowerCase", "<!doctype html>", kHtml},
    {"HtmlTagMixedCase", "<hTmL lang=en>", kHtml},
    {"HtmlAfterWhiteSpace", "\t\n\f\r <html>", kHtml},
    {"Head", "<HEAD>", kHtml},
    {"Script", "<script>", kHtml},
    {"Iframe", "<iframe src=x>", kHtml},
    {"H1", "<h1>", kHtml},
    {"Div", "<div>", kHtml},
    {"Font", "<font>", kHtml},
    {"Table", "<table>", kHtml},
    {"Anchor", "<a href=x>", kHtml},
    {"Style", "<style>", kHtml},
    {"Title", "<title>", kHtml},
    {"Bold", "<b>", kHtml},
    {"Body", "<body>", kHtml},
    {"Br", "<br>", kHtml},
    {"Paragraph", "<p>", kHtml},
    {"Comment", "<!-- x -->", kHtml},
    // The tag must end at a space or '>': "<bx" is no tag of the list, and a
    // short file's zero padding after "<b" is no terminator either.
    {"TagWithoutTerminatorIsNotHtml", Long("<bx>"), kText},
    {"TagAtEndOfFileIsNotHtml", "<html", kBinary},
    {"SlashIsNoTerminator", Long("<br/>"), kText},
    {"VerticalTabIsNotSkipped", "\v<html>", kBinary},
    {"Xml", "<?xml version=\"1.0\"?>", "text/xml; charset=utf-8"},
    {"XmlAfterWhiteSpace", "\n\n<?xml", "text/xml; charset=utf-8"},
    {"XmlIsCaseSensitive", Long("<?XML"), kText},
    {"Pdf", "%PDF-1.7", "application/pdf"},
    {"PdfAfterSpaceIsNotPdf", Long(" %PDF-1.7"), kText},
    {"PostScript", "%!PS-Adobe-3.0", "application/postscript"},
};
// The names become part of the test names, so GoogleTest needs them unique within a table and made
// of letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Markup, SniffTest, ::testing::ValuesIn(kMarkupCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The literal is split before "a" because a hex escape takes every hex digit that follows: "\xFEa"
// would be read as one escape. The HTML entries come earlier in the signature list, yet
// BomBeatsHtml holds because a byte order mark is not skipped as white space.
const SniffCase kBomCases[] = {
    {"Utf16BigEndian", "\xFE\xFF\0a"s, "text/plain; charset=utf-16be"},
    {"Utf16LittleEndian", "\xFF\xFE" "a\0"s, "text/plain; charset=utf-16le"},
    {"Utf8", "\xEF\xBB\xBFhello", "text/plain; charset=utf-8"},
    {"BomBeatsHtml", "\xEF\xBB\xBF<html>", "text/plain; charset=utf-8"},
};
INSTANTIATE_TEST_SUITE_P(ByteOrderMark, SniffTest, ::testing::ValuesIn(kBomCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The four bytes after "RIFF" are arbitrary in the WebP case because the mask ignores them.
const SniffCase kImageCases[] = {
    {"Gif87a", "GIF87a", "image/gif"},
    {"Gif89a", "GIF89a", "image/gif"},
    {"Png", "\x89PNG\r\n\x1A\n", "image/png"},
    {"Jpeg", "\xFF\xD8\xFF\xE0", "image/jpeg"},
    {"Bmp", "BM", "image/bmp"},
    {"Icon", "\0\0\x01\0"s, "image/x-icon"},
    {"Cursor", "\0\0\x02\0"s, "image/x-icon"},
    {"WebP", "RIFF\x12\x34\x56\x78WEBPVP8 ", "image/webp"},
};
INSTANTIATE_TEST_SUITE_P(Image, SniffTest, ::testing::ValuesIn(kImageCases),
                         [](const auto& info) { return std::string(info.param.name); });

// An "ftyp" box of the given size whose brands are the given text.
std::string FtypBox(std::uint8_t size, std::string_view brands) {
  // The size is big-endian, so its low byte comes fourth. It is written as given and not worked
  // out from the brands, which lets a case declare a box that ends before its last brand.
  std::string s = "\0\0\0"s;
  s += static_cast<char>(size);
  s += "ftyp";
  s += brands;
  return s;
}

// In the compatible brand cases "mp41" lies at byte 16: a box of 24 has it searched, a box of 16
// ends just before it. In WebM the ID 42 82 is at byte 9, and the size byte 84 has its top bit
// set, so it is one byte long and the text starts at 12. In WebMTwoByteSize the size starts with
// 40, takes two bytes, and the text starts at 8. The late DocType sits at byte 44, beyond the
// search end of 38.
const SniffCase kMediaCases[] = {
    {"Aiff", "FORM\0\0\0\x10" "AIFF"s, "audio/aiff"},
    {"Mp3WithId3", "ID3\x04", "audio/mpeg"},
    {"Ogg", "OggS\0"s, "application/ogg"},
    {"Midi", "MThd\0\0\0\x06"s, "audio/midi"},
    {"Avi", "RIFF\x10\0\0\0" "AVI LIST"s, "video/avi"},
    {"Wave", "RIFF\x24\0\0\0WAVEfmt "s, "audio/wave"},
    {"Mp4MajorBrand", FtypBox(24, "mp42\0\0\0\0isom"s), "video/mp4"},
    {"Mp4CompatibleBrand", FtypBox(24, "isom\0\0\x02\0mp41"s), "video/mp4"},
    {"Mp4BrandOutsideBoxIsNotMp4", FtypBox(16, "isom\0\0\x02\0mp41"s), kBinary},
    {"Mp4BoxSizeNotMultipleOfFour", FtypBox(18, "mp42\0\0\0\0isom"s), kBinary},
    {"WebM", "\x1A\x45\xDF\xA3\x9F\x42\x86\x81\x01\x42\x82\x84webm"s, "video/webm"},
    {"WebMTwoByteSize", "\x1A\x45\xDF\xA3\x42\x82\x40\x04webm"s, "video/webm"},
    {"MatroskaIsNotWebM", "\x1A\x45\xDF\xA3\x42\x82\x88matroska"s, kBinary},
    {"WebMDocTypeTooLate", "\x1A\x45\xDF\xA3"s + std::string(40, 'z') + "\x42\x82\x84webm", kBinary},
};
INSTANTIATE_TEST_SUITE_P(Media, SniffTest, ::testing::ValuesIn(kMediaCases),
                         [](const auto& info) { return std::string(info.param.name); });

// LpAt33IsNotEmbedded has 4 + 29 = 33 bytes before "LP", one too few, so the leading TrueType tag
// decides.
const SniffCase kFontCases[] = {
    {"TrueType", "\0\x01\0\0\0\x10\x01\0"s, "font/ttf"},
    {"OpenTypeCff", "OTTO\0\x0A"s, "font/otf"},
    {"Collection", "ttcf\0\x01\0\0"s, "font/collection"},
    {"Woff", "wOFF\0\x01\0\0"s, "font/woff"},
    {"Woff2", "wOF2\0\x01\0\0"s, "font/woff2"},
    {"EmbeddedOpenType", WithLpAt34("\x10\x20\0\0"s), "application/vnd.ms-fontobject"},
    // The embedded OpenType test comes first, so it wins over every leading tag.
    {"TrueTypeWithLpAt34", WithLpAt34("\0\x01\0\0"s), "application/vnd.ms-fontobject"},
    {"CollectionWithLpAt34", WithLpAt34("ttcf"), "application/vnd.ms-fontobject"},
    {"LpAt33IsNotEmbedded", "\0\x01\0\0"s + std::string(29, '\x01') + "LP", "font/ttf"},
    // The old Apple TrueType tag is no signature, and the padding is binary.
    {"TrueHeaderedTrueType", "true\0\x10\0\0"s, kBinary},
    // Font signatures are not looked for after white space.
    {"OttoAfterSpace", Long(" OTTO"), kText},
};
INSTANTIATE_TEST_SUITE_P(Font, SniffTest, ::testing::ValuesIn(kFontCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The near misses differ from a signature in one byte and hold binary bytes, so they end as the
// unknown type and not as text.
const SniffCase kArchiveCases[] = {
    {"Gzip", "\x1F\x8B\x08\0"s, "application/x-gzip"},
    {"GzipOtherMethodIsNot", "\x1F\x8B\x07\0"s, kBinary},
    {"Zip", "PK\x03\x04", "application/zip"},
    {"Rar4", "Rar!\x1A\x07\0"s, "application/x-rar-compressed"},
    {"Rar5", "Rar!\x1A\x07\x01\0"s, "application/x-rar-compressed"},
    {"WebAssembly", "\0asm\x01\0\0\0"s, "application/wasm"},
    {"WebAssemblyOtherVersionIsNot", "\0asm\x02\0\0\0"s, kBinary},
};
INSTANTIATE_TEST_SUITE_P(ArchiveAndProgram, SniffTest, ::testing::ValuesIn(kArchiveCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The text test comes last and reads the buffer to its end, so a single control byte anywhere in
// the 512 decides, and the one at index 512 is not seen. A buffer of spaces leaves nothing to test
// after the skipped white space and so counts as text.
const SniffCase kTextCases[] = {
    {"EmptyFile", "", kBinary},
    {"ShortTextIsPaddedWithZeros", "hello world", kBinary},
    {"HundredLettersA", std::string(100, 'a'), kBinary},
    {"SixHundredLettersA", std::string(600, 'a'), kText},
    {"ExactlyFullBuffer", std::string(kSniffLength, 'a'), kText},
    {"TextWithAllowedControls", Long("a\tb\nc\fd\re\x1B" "f"), kText},
    {"HighBytesAreText", Long("\xC3\xA9\xFF\x80\x7F"), kText},
    {"VerticalTabIsBinary", Long("a\vb"), kBinary},
    {"ByteOneIsBinary", Long("a\x01"), kBinary},
    {"Byte1AIsBinary", Long("a\x1A"), kBinary},
    {"Byte1CIsBinary", Long("a\x1C"), kBinary},
    {"Byte1FIsBinary", Long("a\x1F"), kBinary},
    {"ZeroInLastByteIsBinary", std::string(kSniffLength - 1, 'a') + '\0', kBinary},
    {"BinaryPastTheBufferIsNotSeen", std::string(kSniffLength, 'a') + '\0', kText},
    {"AllWhiteSpace", std::string(kSniffLength, ' '), kText},
};
INSTANTIATE_TEST_SUITE_P(Text, SniffTest, ::testing::ValuesIn(kTextCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace fontloop
