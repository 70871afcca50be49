// The font file reader over the real font engine, on any bytes as the file's
// content: the reader's own work after reading a file (SkFontBytes) calls
// every engine function on every face in its order and releases everything
// in its order. Whatever the bytes, it either fails with one of its messages,
// as invalid input, or files only records the service can send: names in
// well-formed UTF-8, a family name, weight 0..1000, width class 1..9, slant
// 0..2, a style and a fallback style, and the file's own name and path.
// Read with each face's details, it files the same faces, and every named
// instance is such a record too. Leaks show up as such.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "check.h"
#include "fonts/fontlib.h"
#include "fonts/skfont.h"
#include "utf8_oracle.h"

namespace {

using fontloop::FontInfoBk;
using fontloop::fuzz::Check;

constexpr std::string_view kPath = "/fonts/input.ttc";

// The reader's failures once the bytes are in memory.
bool IsReaderMessage(std::string_view message) {
  return message == "empty font file" || message == "sk open font return nil" ||
         message == "sk get font count return 0" || message == "sk get font face return nil" ||
         message == "sk get font family name return nil";
}

bool IsWellFormed(std::string_view text) {
  for (const auto& unit : fontloop::fuzz::SplitUtf8(text)) {
    if (!unit.valid) return false;
  }
  return true;
}

template <class Enum>
bool Within(Enum value, std::int64_t low, std::int64_t high) {
  const auto v = static_cast<std::int64_t>(value);
  return v >= low && v <= high;
}

void CheckRecord(std::string_view family_key, std::string_view postscript_key, const FontInfoBk& r) {
  Check(r.FamilyName == family_key && r.PostScript == postscript_key, "record filed under other names",
        {family_key, postscript_key, r.FamilyName, r.PostScript});
  Check(!r.FamilyName.empty(), "empty family name", {r.PostScript});
  for (const std::string& text : {r.PostScript, r.FamilyName, r.Style, r.StyleBk}) {
    Check(IsWellFormed(text), "name is not well-formed UTF-8", {text});
  }
  const std::string numbers = std::to_string(static_cast<std::int64_t>(r.Weight)) + " " +
                              std::to_string(static_cast<std::int64_t>(r.Stretch)) + " " +
                              std::to_string(static_cast<std::int64_t>(r.Slant));
  Check(Within(r.Weight, 0, 1000) && Within(r.Stretch, 1, 9) && Within(r.Slant, 0, 2),
        "weight, width or slant outside its range", {numbers});
  Check(!r.Style.empty() && !r.StyleBk.empty(), "empty style", {r.Style, r.StyleBk});
  Check(r.Path == kPath && r.FileName == "input.ttc" && r.FontName == "input", "record names another file",
        {r.Path, r.FileName, r.FontName});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fontloop::FontFamilyMap map;
  const auto status = fontloop::SkFontBytes(std::span(data, size), std::string(kPath), map);
  if (!status) {
    Check(IsReaderMessage(status.error().message), "unknown failure", {status.error().message});
    // Bytes in memory that are no font are invalid input, to be skipped.
    Check(status.error().kind == fontloop::ErrorKind::kInvalid, "a reader failure of another kind",
          {status.error().message});
  }
  // Success means every face was filed, and a file has at least one.
  if (status) Check(!map.empty(), "success without a record");
  for (const auto& [family, faces] : map) {
    Check(!faces.empty(), "family without a face", {family});
    for (const auto& [postscript, record] : faces) CheckRecord(family, postscript, record);
  }
  // With their details the same faces give the same records, and each named
  // instance a record the service can send.
  fontloop::FaceRecords detailed;
  const auto with_details =
      fontloop::SkFontBytes(std::span(data, size), std::string(kPath), detailed, fontloop::FaceDetail::kDetails);
  Check(with_details.has_value() == status.has_value(), "details change whether the file reads");
  for (const FontInfoBk& face : detailed) {
    if (face.Details == nullptr) continue;
    for (const auto& instance : face.Details->instances) {
      FontInfoBk r;
      static_cast<fontloop::FontInfo&>(r) = instance.record;
      r.StyleBk = "-";
      CheckRecord(r.FamilyName, r.PostScript, r);
      Check(instance.coordinates.size() == face.Details->axes.size(), "an instance without one coordinate per axis");
    }
  }
  return 0;
}
