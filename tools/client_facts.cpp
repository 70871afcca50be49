// What the JavaScript that talks to the service is given of the service's own
// definitions, made from those definitions themselves: the ports and the
// version (app/ports.h, service/version.h) and the style rule's ranges and
// words (face_style.h, fonts/style_names.h). Pages load web/fontloop.js as
// it is, so what this makes is written into the files and kept there:
//
//   client_facts --write SOURCE_DIR   writes it into the files below
//   client_facts --check SOURCE_DIR   exit status 1, and what differs, while
//                                     a file holds anything else
//
// The files: web/fontloop.js and packaging/windows/fontloop-helper.js
// between their two marker lines; the version of web/package.json and of
// its lock file's own package; and web/test/record-styles.json, the styles
// the service names over values in and around the rule's ranges, which the
// client's tests hold its own naming to.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/ports.h"
#include "face_style.h"
#include "fonts/fontlib.h"
#include "fonts/style_names.h"
#include "service/version.h"

namespace {

using fontengine::FaceStyle;

constexpr std::string_view kBegin = "// --- made by tools/client_facts.cpp from the service's own definitions: do not edit ---\n";
constexpr std::string_view kEnd = "// --- end of what tools/client_facts.cpp makes ---\n";

// A string literal in `quote`s, for JavaScript or (with '"') JSON: UTF-8 as
// it is, control characters escaped.
std::string Quoted(std::string_view text, char quote) {
  std::string out(1, quote);
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == quote || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + quote;
}

std::string JsString(std::string_view text) { return Quoted(text, '\''); }

std::string PortList() {
  std::string list;
  for (const int port : fontloop::candidatePorts) list += (list.empty() ? "" : ", ") + std::to_string(port);
  return "[" + list + "]";
}

// `words` as an array literal, broken into lines of at most 112 characters.
template <class Words>
std::string WordList(const Words& words, std::string_view indent) {
  std::string out = "[";
  std::size_t line = indent.size() + 8;  // "words: ["
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string word = JsString(words[i]) + (i + 1 < words.size() ? "," : "");
    if (i > 0 && line + 1 + word.size() > 112) {
      out += "\n";
      out += indent;
      out += "  ";
      line = indent.size() + 2;
    } else if (i > 0) {
      out += ' ';
      ++line;
    }
    out += word;
    line += word.size();
  }
  return out + "]";
}

template <class Words>
std::string RulePart(std::string_view name, std::int32_t least, std::int32_t most, std::int32_t normal,
                     std::int32_t per, const Words& words) {
  return "  " + std::string(name) + ": {\n    least: " + std::to_string(least) + ", most: " + std::to_string(most) +
         ", normal: " + std::to_string(normal) + ", per: " + std::to_string(per) + ",\n    words: " +
         WordList(words, "    ") + ",\n  },\n";
}

// Between the markers of web/fontloop.js.
std::string ClientBlock() {
  std::string out;
  out += "/** The ports the service may listen on, in the order it tries them. */\n";
  out += "export const PORTS = Object.freeze(" + PortList() + ");\n\n";
  out += "/** The version text that \"/font/version\" answers. */\n";
  out += "export const SERVICE_VERSION = " + JsString(fontloop::kVersion) + ";\n\n";
  out += "// The service's style rule: for the width, the weight and the slant, the\n";
  out += "// range a value is taken into (the nearest value inside it), the normal\n";
  out += "// value, which gives no word, and the table of words, index 0 first, at the\n";
  out += "// value divided by `per`.\n";
  out += "const STYLE_RULE = {\n";
  out += RulePart("width", FaceStyle::kLeastWidth, FaceStyle::kMostWidth, FaceStyle::kNormalWidth, 1,
                  fontloop::stretchNames);
  out += RulePart("weight", FaceStyle::kLeastWeight, FaceStyle::kMostWeight, FaceStyle::kNormalWeight,
                  fontloop::kWeightPerName, fontloop::weightNames);
  out += RulePart("slant", FaceStyle::kUpright, FaceStyle::kOblique, FaceStyle::kUpright, 1, fontloop::slantNames);
  out += "};\n";
  return out;
}

// Between the markers of packaging/windows/fontloop-helper.js (JScript).
std::string HelperBlock() { return "var PORTS = " + PortList() + ";\n"; }

// The styles the service names over values in and around the rule's ranges,
// as JSON: [width, weight, slant, style] each.
std::string RecordStyles() {
  const std::int64_t weights[] = {-100, -99, -1, 0, 1, 99, 100, 399, 400, 401, 450, 999, 1000, 1001, 1099, 1100};
  std::string out = "[\n";
  bool first = true;
  for (std::int64_t width = FaceStyle::kLeastWidth - 1; width <= FaceStyle::kMostWidth + 1; ++width) {
    for (const std::int64_t weight : weights) {
      for (std::int64_t slant = FaceStyle::kUpright - 1; slant <= FaceStyle::kOblique + 1; ++slant) {
        const auto style = fontloop::FontToStyle("P", "f.ttf", "F", width, weight, slant).style;
        out += first ? "" : ",\n";
        out += "  [" + std::to_string(width) + ", " + std::to_string(weight) + ", " + std::to_string(slant) + ", " +
               Quoted(style, '"') + "]";
        first = false;
      }
    }
  }
  return out + "\n]\n";
}

std::optional<std::string> Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// `text` with what lies between its marker lines replaced by `block`; none
// without both markers.
std::optional<std::string> BetweenMarkers(const std::string& text, const std::string& block) {
  const auto begin = text.find(kBegin);
  if (begin == std::string::npos) return std::nullopt;
  const auto inside = begin + kBegin.size();
  const auto end = text.find(kEnd, inside);
  if (end == std::string::npos) return std::nullopt;
  return text.substr(0, inside) + block + text.substr(end);
}

// `text` with the first `count` "version" members of a JSON file set to
// `version`; none when there are fewer.
std::optional<std::string> WithVersion(std::string text, std::string_view version, int count) {
  constexpr std::string_view kMember = "\"version\": \"";
  std::size_t at = 0;
  for (int i = 0; i < count; ++i) {
    at = text.find(kMember, at);
    if (at == std::string::npos) return std::nullopt;
    at += kMember.size();
    const auto end = text.find('"', at);
    if (end == std::string::npos) return std::nullopt;
    text.replace(at, end - at, version);
    at += version.size();
  }
  return text;
}

struct Made {
  std::string path;      // under the source directory
  std::string expected;  // or empty when it cannot be made from what is there
  std::string problem;
};

std::vector<Made> MakeAll(const std::string& root) {
  const std::string version(fontloop::kVersion.substr(1));  // "v1.0.2" is package version 1.0.2
  std::vector<Made> made;
  const auto from = [&](const std::string& path, auto make) {
    const auto text = Read(root + "/" + path);
    if (!text) {
      made.push_back({path, "", "cannot be read"});
      return;
    }
    const std::optional<std::string> expected = make(*text);
    if (!expected) {
      made.push_back({path, "", "has no place for what is made (its markers, or its version)"});
      return;
    }
    made.push_back({path, *expected, ""});
  };
  from("web/fontloop.js", [](const std::string& t) { return BetweenMarkers(t, ClientBlock()); });
  from("packaging/windows/fontloop-helper.js", [](const std::string& t) { return BetweenMarkers(t, HelperBlock()); });
  from("web/package.json", [&](const std::string& t) { return WithVersion(t, version, 1); });
  // The lock file names its own package's version twice: at its top and in
  // its entry for the package itself, which come first.
  from("web/package-lock.json", [&](const std::string& t) { return WithVersion(t, version, 2); });
  made.push_back({"web/test/record-styles.json", RecordStyles(), ""});
  return made;
}

// The first line where `a` and `b` differ, 1 for the first.
std::size_t FirstDifferentLine(const std::string& a, const std::string& b) {
  std::size_t line = 1;
  for (std::size_t i = 0; i < a.size() && i < b.size() && a[i] == b[i]; ++i) {
    if (a[i] == '\n') ++line;
  }
  return line;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc == 3 ? argv[1] : "";
  if (mode != "--check" && mode != "--write") {
    std::fprintf(stderr, "usage: client_facts --check|--write SOURCE_DIR\n");
    return 2;
  }
  const std::string root = argv[2];
  bool ok = true;
  for (const Made& m : MakeAll(root)) {
    if (!m.problem.empty()) {
      std::fprintf(stderr, "client_facts: %s %s\n", m.path.c_str(), m.problem.c_str());
      ok = false;
      continue;
    }
    const std::string full = root + "/" + m.path;
    const auto now = Read(full).value_or("");
    if (now == m.expected) continue;
    if (mode == "--check") {
      std::fprintf(stderr,
                   "client_facts: %s differs from what the service's definitions make, from line %zu on; "
                   "cmake --build BUILD_DIR --target client_facts_update writes it\n",
                   m.path.c_str(), FirstDifferentLine(now, m.expected));
      ok = false;
      continue;
    }
    std::ofstream out(full, std::ios::binary | std::ios::trunc);
    out << m.expected;
    if (!out.flush()) {
      std::fprintf(stderr, "client_facts: %s cannot be written\n", m.path.c_str());
      ok = false;
      continue;
    }
    std::printf("client_facts: wrote %s\n", m.path.c_str());
  }
  return ok ? 0 : 1;
}
