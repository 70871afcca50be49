/*
 * Decides whether a string is an origin as a browser serializes it, and turns an accepted one into
 * HTML for a person. CheckOrigin peels off the scheme, cuts host from port and hands a name to
 * CheckHostName; the first rule broken ends the check with its own message. SplitOrigin cuts
 * without checking, so CheckOrigin has to accept the origin first. OriginHtml builds on that
 * split: it turns the host into Unicode, then RegistrableDomain picks what goes in bold and
 * MixesScripts decides whether the ASCII form is added.
 */
#include "pairing/origin.h"

#include <algorithm>
#include <array>
#include <set>

#include "base/limits.h"
#include "base/unicode.h"
#include "pairing/punycode.h"

namespace fontloop {
namespace {

constexpr std::string_view kHttps = "https://";
constexpr std::string_view kHttp = "http://";

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLower(char c) { return c >= 'a' && c <= 'z'; }
// An empty string is no number: all_of alone would be true for it, and IsDottedDecimal would hand
// an empty part to std::stoi, which throws.
bool AllDigits(std::string_view s) { return !s.empty() && std::all_of(s.begin(), s.end(), IsDigit); }

// A browser reads a host whose last label is a number (decimal, "0x" hex or
// octal) as an IPv4 address and writes it in dotted decimal; only that form
// is taken.
bool LastLabelIsNumber(std::string_view host) {
  const std::size_t dot = host.rfind('.');
  const std::string_view last = dot == std::string_view::npos ? host : host.substr(dot + 1);
  if (AllDigits(last)) return true;
  if (last.size() >= 2 && last[0] == '0' && (last[1] == 'x' || last[1] == 'X'))
    return std::all_of(last.begin() + 2, last.end(),
                       [](char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); });
  return false;
}

bool IsDottedDecimal(std::string_view host) {
  int parts = 0;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = host.find('.', start);
    const std::string_view part = host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    // The length is tested before std::stoi runs, so at most three digits are converted and the
    // value cannot overflow. A leading zero is refused, as in "000", while a lone "0" passes.
    if (!AllDigits(part) || part.size() > 3 || (part.size() > 1 && part[0] == '0') || std::stoi(std::string(part)) > 255)
      return false;
    ++parts;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return parts == 4;
}

bool IsIpLiteral(std::string_view host) { return host.starts_with('[') || (LastLabelIsNumber(host) && IsDottedDecimal(host)); }

// Later tests lean on earlier ones: the label loop is reached only by a name in ASCII without
// capitals, and a name whose last label is a number returns as an address before it.
Status CheckHostName(std::string_view host) {
  if (host.empty()) return Fail(ErrorKind::kInvalid, "it has no host name");
  if (host.size() > 253) return Fail(ErrorKind::kInvalid, "its host name is longer than 253 characters");
  if (host.ends_with('.')) return Fail(ErrorKind::kInvalid, "its host name ends in a dot; write it without");
  if (std::any_of(host.begin(), host.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
    const auto ascii = HostToAscii(host);
    if (!ascii) return Fail(ErrorKind::kInvalid, "its host name is not valid UTF-8");
    return Fail(ErrorKind::kInvalid, "its host name is not in ASCII; a browser writes the host as " + *ascii);
  }
  if (std::any_of(host.begin(), host.end(), [](char c) { return c >= 'A' && c <= 'Z'; }))
    return Fail(ErrorKind::kInvalid, "its host name has capital letters; a browser writes it in lower case");
  if (LastLabelIsNumber(host)) {
    if (!IsDottedDecimal(host)) return Fail(ErrorKind::kInvalid, "its IPv4 address is not written as four decimal numbers 0 to 255");
    return {};
  }
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = host.find('.', start);
    const std::string_view label = host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (label.empty()) return Fail(ErrorKind::kInvalid, "its host name has an empty label (two dots in a row, or a dot first)");
    if (label.size() > 63) return Fail(ErrorKind::kInvalid, "a label of its host name is longer than 63 characters");
    for (const char c : label)
      if (!IsLower(c) && !IsDigit(c) && c != '-' && c != '_')
        return Fail(ErrorKind::kInvalid, std::string("its host name holds \"") + c + "\", which no host name has");
    // Decoding is not enough: the label must also encode back to the same text and hold a
    // non-ASCII character. "xn--abc-" is refused because in Punycode "abc-" stands for plain
    // "abc". A failed decoding leaves `again` empty, so the || stops before `decoded` is read.
    if (label.starts_with("xn--")) {
      const auto decoded = PunycodeDecode(label.substr(4));
      const auto again = decoded ? PunycodeEncode(*decoded) : std::nullopt;
      if (!again || *again != label.substr(4) ||
          std::none_of(decoded->begin(), decoded->end(), [](char32_t c) { return c >= 0x80; }))
        return Fail(ErrorKind::kInvalid, "its label " + std::string(label) + " is not valid Punycode");
    }
    if (dot == std::string_view::npos) return {};
    start = dot + 1;
  }
}

bool IsLoopbackName(std::string_view host) { return host == "localhost" || host == "127.0.0.1" || host == "[::1]"; }

std::string_view TrimTo(std::string_view s, std::size_t n) { return s.substr(0, n); }

}  // namespace

Status CheckOrigin(std::string_view origin) {
  if (origin.empty()) return Fail(ErrorKind::kInvalid, "the origin is empty");
  if (origin.size() > limits::kMaxOriginLength) return Fail(ErrorKind::kInvalid, "the origin is longer than any a browser sends");
  if (origin == "null") return Fail(ErrorKind::kInvalid, "the page has an opaque origin (\"null\"), which cannot be paired");
  std::string_view rest;
  bool https = false;
  if (origin.starts_with(kHttps)) {
    https = true;
    rest = origin.substr(kHttps.size());
  } else if (origin.starts_with(kHttp)) {
    rest = origin.substr(kHttp.size());
  } else {
    return Fail(ErrorKind::kInvalid, "it does not start with https:// (or http:// for localhost, 127.0.0.1 or [::1])");
  }
  const std::size_t end = rest.find_first_of("/?#");
  if (end != std::string_view::npos) return Fail(ErrorKind::kInvalid, "it has a path, query or fragment after the host (not even \"/\" belongs)");
  if (rest.find('@') != std::string_view::npos) return Fail(ErrorKind::kInvalid, "it holds a user name or password (\"@\")");
  if (rest.find_first_of(" \t\r\n\\%") != std::string_view::npos)
    return Fail(ErrorKind::kInvalid, "it holds a space, \"\\\" or \"%\", which no origin does");

  std::string_view host = rest;
  std::string_view port;
  // An IPv6 address has colons of its own, so the port is looked for only after the "]". The exact
  // match with "[::1]" takes the place of CheckHostName, which would refuse the brackets.
  if (rest.starts_with('[')) {
    const std::size_t close = rest.find(']');
    if (close == std::string_view::npos) return Fail(ErrorKind::kInvalid, "its IPv6 address has no closing \"]\"");
    host = rest.substr(0, close + 1);
    const std::string_view after = rest.substr(close + 1);
    if (!after.empty()) {
      if (after[0] != ':') return Fail(ErrorKind::kInvalid, "something follows its IPv6 address");
      port = after.substr(1);
      if (port.empty()) return Fail(ErrorKind::kInvalid, "it has \":\" but no port");
    }
    if (host != "[::1]") return Fail(ErrorKind::kInvalid, "of IPv6 addresses only [::1] is taken");
  } else {
    const std::size_t colon = rest.find(':');
    if (colon != std::string_view::npos) {
      host = rest.substr(0, colon);
      port = rest.substr(colon + 1);
      if (port.empty()) return Fail(ErrorKind::kInvalid, "it has \":\" but no port");
    }
    if (auto ok = CheckHostName(host); !ok) return ok;
  }
  if (!port.empty()) {
    if (!AllDigits(port)) return Fail(ErrorKind::kInvalid, "its port is not a number");
    if (port[0] == '0') return Fail(ErrorKind::kInvalid, "its port starts with 0");
    // The length is tested first, so std::stoi gets five digits at most: "65536" is converted and
    // refused, a longer number is refused unconverted.
    if (port.size() > 5 || std::stoi(std::string(port)) > 65535) return Fail(ErrorKind::kInvalid, "its port is past 65535");
    if (port == (https ? "443" : "80")) return Fail(ErrorKind::kInvalid, "it names the scheme's default port, which a browser leaves out");
  }
  if (!https && !IsLoopbackName(host))
    return Fail(ErrorKind::kInvalid, "http:// is taken only for localhost, 127.0.0.1 and [::1]; other sites need https://");
  return {};
}

// Relies on "://" being present and, for a bracketed host, on its "]": the colon search starts
// there, so "[::1]:9000" gives "[::1]" and "9000". The parts are views into the text of `origin`
// and must not outlive it.
OriginParts SplitOrigin(std::string_view origin) {
  OriginParts parts;
  const std::size_t scheme_end = origin.find("://");
  parts.scheme = origin.substr(0, scheme_end);
  std::string_view rest = origin.substr(scheme_end + 3);
  const std::size_t colon = rest.starts_with('[') ? rest.find(':', rest.find(']')) : rest.find(':');
  parts.host = TrimTo(rest, colon);
  if (colon != std::string_view::npos) parts.port = rest.substr(colon + 1);
  return parts;
}

std::pair<std::size_t, std::size_t> RegistrableDomain(std::string_view host) {
  const std::pair<std::size_t, std::size_t> whole{0, host.size()};
  if (host == "localhost" || IsIpLiteral(host)) return whole;
  // The labels' start offsets, last first.
  std::array<std::size_t, 3> starts{};
  std::size_t found = 0;
  for (std::size_t end = host.size(); found < starts.size();) {
    // Searching from end - 1 steps over the dot already found. At end 0 that would wrap round and
    // search the whole host again, hence the test.
    const std::size_t dot = end == 0 ? std::string_view::npos : host.rfind('.', end - 1);
    starts[found++] = dot == std::string_view::npos ? 0 : dot + 1;
    if (dot == std::string_view::npos) break;
    end = dot;
  }
  if (found < 2) return whole;
  static const std::set<std::string_view> kSecondLevels = {
      "ac", "co", "com", "edu", "gob", "gov", "go", "govt", "lg", "ltd", "mil", "ne", "net", "nic", "nom", "or", "org", "plc", "sch",
  };
  const std::string_view top = host.substr(starts[0]);
  const std::string_view second = host.substr(starts[1], starts[0] - 1 - starts[1]);
  const bool country = top.size() == 2 && IsLower(top[0]) && IsLower(top[1]);
  if (country && kSecondLevels.contains(second)) return found == 3 ? std::pair{starts[2], host.size()} : whole;
  return {starts[1], host.size()};
}

// kScriptCommon in `seen` means that no script has been met yet. `seen` is kept across dots, so
// labels of different scripts count as a mix, not only letters within one label.
bool MixesScripts(std::string_view host) {
  int seen = unicode::kScriptCommon;
  for (std::size_t at = 0; at < host.size();) {
    const auto d = unicode::DecodeUtf8(host, at);
    at += d.length;
    if (!d.valid) continue;
    const int script = unicode::ScriptOf(d.code_point);
    if (script == unicode::kScriptCommon || script == unicode::kScriptInherited) continue;
    if (seen != unicode::kScriptCommon && seen != script) return true;
    seen = script;
  }
  return false;
}

// Each character is looked at once and the output is not read again, so the "&" of an added entity
// is not escaped a second time.
std::string EscapeHtml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string OriginHtml(std::string_view origin) {
  const OriginParts parts = SplitOrigin(origin);
  const std::string host = HostToUnicode(parts.host);
  // The offsets count bytes of the Unicode `host`, so the pieces are cut from it and not from
  // parts.host, whose "xn--" labels have other lengths.
  const auto [begin, end] = RegistrableDomain(host);
  std::string html = "<span class=\"scheme\">" + EscapeHtml(parts.scheme) + "://</span>";
  html += "<span class=\"host\">" + EscapeHtml(std::string_view(host).substr(0, begin)) + "<b>" +
          EscapeHtml(std::string_view(host).substr(begin, end - begin)) + "</b></span>";
  if (!parts.port.empty()) html += "<span class=\"port\">:" + EscapeHtml(parts.port) + "</span>";
  if (MixesScripts(host))
    html += "<span class=\"ascii\">written in ASCII: " + EscapeHtml(origin) + "</span>";
  return html;
}

}  // namespace fontloop
