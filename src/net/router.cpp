#include "net/router.h"

#include "base/clean_path.h"
#include "base/limits.h"

namespace fontloop::net {
namespace {

// Escapes what may not stand as is in a Location path.
std::string EscapeUrlPath(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Unsigned, so that bytes from 0x80 up give valid indexes below: 0xC3 becomes "%C3".
  for (unsigned char c : path) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       std::string_view("-._~/!$&'()*+,;=:@").find(static_cast<char>(c)) != std::string_view::npos;
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
  return out;
}

Response NotFound() {
  Response r;
  r.status = 404;
  r.headers.Set("Content-Type", "text/plain; charset=utf-8");
  r.headers.Set("X-Content-Type-Options", "nosniff");
  r.body = "404 page not found\n";
  return r;
}

Response Redirect(std::string location) {
  Response r;
  r.status = 301;
  r.headers.Set("Location", location);
  r.headers.Set("Content-Type", "text/plain; charset=utf-8");
  r.body = "Moved Permanently\n";
  return r;
}

Response UriTooLong() {
  Response r;
  r.status = 414;
  r.headers.Set("Content-Type", "text/plain; charset=utf-8");
  r.headers.Set("X-Content-Type-Options", "nosniff");
  r.body = "414 URI Too Long\n";
  return r;
}

// Whether CleanUrlPath gives `path` back unchanged.
bool IsCleanUrlPath(std::string_view path) { return path == CleanUrlPath(path); }

}  // namespace

std::string CleanUrlPath(std::string_view path) {
  // Always rooted: ".." above the root goes.
  std::string rooted(1, '/');
  rooted.append(path);
  std::string clean = CleanElements(rooted, [](char c) { return c == '/'; }, '/');
  // The slash at the end is kept, so "/a/" counts as clean; the size check keeps the root from
  // becoming "//".
  if (clean.size() > 1 && path.ends_with('/')) clean += '/';
  return clean;
}

void Router::Handle(std::string path, Handler handler) { routes_.push_back({std::move(path), std::move(handler)}); }

Answer Router::Route(const Request& request) const {
  if (!IsCleanUrlPath(request.path)) {
    const std::string clean = CleanUrlPath(request.path);
    // The redirect repeats the request's path and query: one longer than
    // any a person or a page uses is refused instead, so that no client
    // without the key is handed back its megabyte, escaped to three.
    if (clean.size() + request.raw_query.size() > limits::kMostEchoBytes) return UriTooLong();
    std::string location = EscapeUrlPath(clean);
    if (!request.raw_query.empty()) location += "?" + request.raw_query;
    if (location.size() > limits::kMostEchoBytes) return UriTooLong();
    return Redirect(std::move(location));
  }
  for (const auto& route : routes_)
    if (route.path == request.path) return route.handler(request);
  return NotFound();
}

}  // namespace fontloop::net
