#include "net/http.h"

#include <algorithm>

namespace fontloop::net {
namespace {

// RFC 9110 token characters: the bytes a header name may hold.
bool IsTokenChar(unsigned char c) {
  if (c >= '0' && c <= '9') return true;
  if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

std::string CanonicalHeaderKey(std::string_view name) {
  std::string out(name);
  if (!std::all_of(out.begin(), out.end(), [](char c) { return IsTokenChar(static_cast<unsigned char>(c)); }))
    return out;
  bool upper = true;
  for (char& c : out) {
    if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    else if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    upper = (c == '-');
  }
  return out;
}

std::string SanitizeHeaderValue(std::string_view value) {
  std::string out(value);
  // A field value may hold visible bytes, spaces and tabs (RFC 9110 5.5); CR
  // and LF would end the line, and NUL, ESC, DEL and the other control bytes
  // are refused or misread by clients.
  std::replace_if(
      out.begin(), out.end(),
      [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && c != '\t') || byte == 0x7F;
      },
      ' ');
  const auto first = out.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  const auto last = out.find_last_not_of(" \t");
  return out.substr(first, last - first + 1);
}

void Headers::Set(std::string_view name, std::string_view value) {
  const std::string key = CanonicalHeaderKey(name);
  std::erase_if(entries_, [&](const Entry& e) { return e.first == key; });
  entries_.emplace_back(key, SanitizeHeaderValue(value));
}

void Headers::Add(std::string_view name, std::string_view value) {
  entries_.emplace_back(CanonicalHeaderKey(name), SanitizeHeaderValue(value));
}

const std::string* Headers::Get(std::string_view name) const {
  const std::string key = CanonicalHeaderKey(name);
  for (const auto& e : entries_)
    if (e.first == key) return &e.second;
  return nullptr;
}

Response ErrorResponse(std::string_view text) {
  Response r;
  r.status = 500;
  r.headers.Set("Content-Type", "text/plain; charset=utf-8");
  r.headers.Set("X-Content-Type-Options", "nosniff");
  r.body.assign(text);
  r.body += '\n';
  return r;
}

}  // namespace fontloop::net
