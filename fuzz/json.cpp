// The JSON encoder, read back by an independent strict parser (Boost.JSON):
// the output is strict JSON with no white space between tokens, the members
// come in the record's order, every string reads back as its input with
// U+FFFD for each byte outside a well-formed UTF-8 sequence, and the escapes
// are the service's: only what must be escaped, hex digits in lower case.
// Boost.JSON, compiled into this target (it ships as headers).
#include <boost/json/src.hpp>

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "check.h"
#include "base/hex.h"
#include "base/json_string.h"
#include "service/json.h"
#include "utf8_oracle.h"

namespace {

using fontloop::FontInfo;
using fontloop::fuzz::Check;
namespace json = boost::json;

bool IsHexLower(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// The code point of a \uXXXX escape's four digits (already checked as hex).
unsigned EscapedCodePoint(std::string_view digits) {
  unsigned cp = 0;
  for (const char c : digits) cp = cp * 16 + static_cast<unsigned>(fontloop::HexDigitValue(c));
  return cp;
}

// Whether the encoder may write this code point as \uXXXX: the controls
// without a short escape, the HTML-sensitive < > &, the two line separators
// of JavaScript, and U+FFFD for an invalid byte.
bool MayBeEscaped(unsigned cp) {
  return (cp < 0x20 && cp != '\n' && cp != '\r' && cp != '\t') || cp == '<' || cp == '>' || cp == '&' ||
         cp == 0x2028 || cp == 0x2029 || cp == 0xFFFD;
}

// Walks the encoded text: white space never appears between tokens, and
// inside strings only the escapes the service writes appear, while nothing
// that must be escaped appears raw.
void CheckLexicalForm(std::string_view out) {
  bool in_string = false;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto b = static_cast<unsigned char>(out[i]);
    if (!in_string) {
      Check(b != ' ' && b != '\t' && b != '\n' && b != '\r', "white space between tokens", {out.substr(i)});
      in_string = b == '"';
      continue;
    }
    if (b == '"') {
      in_string = false;
    } else if (b == '\\') {
      Check(i + 1 < out.size(), "cut-off escape", {out});
      const char kind = out[++i];
      if (kind == 'u') {
        const std::string_view digits = out.substr(i + 1, 4);
        Check(digits.size() == 4 && std::all_of(digits.begin(), digits.end(), IsHexLower),
              "\\u escape without four lower-case hex digits", {out.substr(i - 1)});
        Check(MayBeEscaped(EscapedCodePoint(digits)), "needless \\u escape", {out.substr(i - 1, 6)});
        i += 4;
      } else {
        Check(kind == '"' || kind == '\\' || kind == 'n' || kind == 'r' || kind == 't', "unexpected short escape",
              {out.substr(i - 1, 2)});
      }
    } else {
      Check(b >= 0x20 && b != '<' && b != '>' && b != '&', "unescaped byte in a string", {out.substr(i, 1)});
      Check(!out.substr(i).starts_with("\xE2\x80\xA8") && !out.substr(i).starts_with("\xE2\x80\xA9"),
            "raw line separator in a string", {out.substr(i, 3)});
    }
  }
  Check(!in_string, "unterminated string", {out});
}

json::value ParseStrict(std::string_view out) {
  boost::system::error_code ec;
  json::value value = json::parse(out, ec);  // default options: strict, UTF-8 checked
  Check(!ec, "not strict JSON", {out, ec.message()});
  return value;
}

void CheckString(const json::value& value, std::string_view input, std::string_view out) {
  Check(value.is_string(), "member is not a string", {out});
  const json::string& got = value.get_string();
  Check(std::string_view(got.data(), got.size()) == fontloop::fuzz::WithReplacementCharacters(input),
        "string does not read back as its input", {input, out});
}

void CheckInteger(const json::value& value, std::int64_t input, std::string_view out) {
  Check(value.is_int64() && value.get_int64() == input, "integer does not read back", {std::to_string(input), out});
}

void CheckRecord(const json::value& value, const FontInfo& font, std::string_view out) {
  Check(value.is_object(), "record is not an object", {out});
  const json::object& object = value.get_object();
  constexpr std::array<std::string_view, 9> kMembers = {"PostScript", "FileName", "FontName", "FamilyName", "Stretch",
                                                        "Weight",     "Slant",    "Style",    "Path"};
  Check(object.size() == kMembers.size(), "record does not have nine members", {out});
  std::size_t i = 0;
  for (const auto& member : object) {
    Check(member.key() == kMembers[i], "members out of order", {member.key(), kMembers[i]});
    ++i;
  }
  CheckString(object.at("PostScript"), font.PostScript, out);
  CheckString(object.at("FileName"), font.FileName, out);
  CheckString(object.at("FontName"), font.FontName, out);
  CheckString(object.at("FamilyName"), font.FamilyName, out);
  CheckInteger(object.at("Stretch"), static_cast<std::int64_t>(font.Stretch), out);
  CheckInteger(object.at("Weight"), static_cast<std::int64_t>(font.Weight), out);
  CheckInteger(object.at("Slant"), static_cast<std::int64_t>(font.Slant), out);
  CheckString(object.at("Style"), font.Style, out);
  CheckString(object.at("Path"), font.Path, out);
}

FontInfo ConsumeRecord(FuzzedDataProvider& input) {
  FontInfo font;
  font.PostScript = input.ConsumeRandomLengthString();
  font.FileName = input.ConsumeRandomLengthString();
  font.FontName = input.ConsumeRandomLengthString();
  font.FamilyName = input.ConsumeRandomLengthString();
  font.Stretch = fontloop::FontStretch{input.ConsumeIntegral<std::int64_t>()};
  font.Weight = fontloop::FontWeight{input.ConsumeIntegral<std::int64_t>()};
  font.Slant = fontloop::FontSlant{input.ConsumeIntegral<std::int64_t>()};
  font.Style = input.ConsumeRandomLengthString();
  font.Path = input.ConsumeRandomLengthString();
  return font;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The whole input as one string.
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string out;
  fontloop::AppendJsonString(out, text);
  CheckLexicalForm(out);
  CheckString(ParseStrict(out), text, out);

  // The same bytes cut into a few records.
  FuzzedDataProvider input(data, size);
  std::vector<FontInfo> fonts(input.ConsumeIntegralInRange<std::size_t>(0, 3));
  for (FontInfo& font : fonts) font = ConsumeRecord(input);
  std::vector<const FontInfo*> records;
  for (const FontInfo& font : fonts) records.push_back(&font);
  const std::string list = fontloop::EncodeFontList(records);
  CheckLexicalForm(list);
  const json::value value = ParseStrict(list);
  Check(value.is_array() && value.get_array().size() == fonts.size(), "not an array of one object per record", {list});
  for (std::size_t i = 0; i < fonts.size(); ++i) CheckRecord(value.get_array()[i], fonts[i], list);
  return 0;
}
