#include "net/http.h"

#include <algorithm>
#include <array>

namespace fontloop::net {
namespace {

// RFC 9110 token characters: the bytes a header name may hold.
constexpr std::array<bool, 256> kTokenChars = [] {
  std::array<bool, 256> table{};
  for (int c = '0'; c <= '9'; ++c) table[c] = true;
  for (int c = 'a'; c <= 'z'; ++c) table[c] = table[c - 'a' + 'A'] = true;
  for (const char c : std::string_view("!#$%&'*+-.^_`|~")) table[static_cast<unsigned char>(c)] = true;
  return table;
}();

// A field value may hold visible bytes, spaces and tabs (RFC 9110 5.5); CR
// and LF would end the line, and NUL, ESC, DEL and the other control bytes
// are refused or misread by clients.
bool IsControl(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return (byte < 0x20 && c != '\t') || byte == 0x7F;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::string CanonicalHeaderKey(std::string_view name) {
  std::string out(name);
  bool upper = true;
  for (char& c : out) {
    if (!kTokenChars[static_cast<unsigned char>(c)]) return std::string(name);
    if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    else if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    upper = (c == '-');
  }
  return out;
}

std::string SanitizeHeaderValue(std::string_view value) {
  std::size_t first = 0;
  std::size_t last = value.size();
  // Control bytes count as blanks at the ends, as they turn into spaces.
  while (first < last && (IsBlank(value[first]) || IsControl(value[first]))) ++first;
  while (last > first && (IsBlank(value[last - 1]) || IsControl(value[last - 1]))) --last;
  std::string out(value.substr(first, last - first));
  for (char& c : out)
    if (IsControl(c)) c = ' ';
  return out;
}

void Headers::Set(std::string_view name, std::string_view value) {
  std::string key = CanonicalHeaderKey(name);
  std::erase_if(entries_, [&](const Entry& e) { return e.first == key; });
  AddCanonical(std::move(key), value);
}

void Headers::Add(std::string_view name, std::string_view value) { AddCanonical(CanonicalHeaderKey(name), value); }

void Headers::AddCanonical(std::string&& name, std::string_view value) {
  // A response carries about eight headers: room for them at once.
  if (entries_.empty()) entries_.reserve(8);
  entries_.emplace_back(std::move(name), SanitizeHeaderValue(value));
}

const std::string* Headers::Get(std::string_view name) const {
  const std::string key = CanonicalHeaderKey(name);
  for (const auto& e : entries_)
    if (e.first == key) return &e.second;
  return nullptr;
}

const std::string* Request::Field(std::string_view name) const {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  for (const auto& [field, value] : fields) {
    if (field.size() == name.size() &&
        std::equal(field.begin(), field.end(), name.begin(), [&](char a, char b) { return lower(a) == lower(b); }))
      return &value;
  }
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
