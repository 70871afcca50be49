#include "net/router.h"

#include <vector>

namespace fontloop::net {
namespace {

// Escapes what may not stand as is in a Location path.
std::string EscapeUrlPath(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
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

// Whether CleanUrlPath would give `path` back unchanged: rooted, and no
// empty, "." or ".." element but a trailing slash's.
bool IsCleanUrlPath(std::string_view path) {
  if (!path.starts_with('/')) return false;
  std::size_t pos = 1;
  while (pos < path.size()) {
    const std::size_t slash = path.find('/', pos);
    const std::size_t end = slash == std::string_view::npos ? path.size() : slash;
    const std::string_view part = path.substr(pos, end - pos);
    if (part.empty() || part == "." || part == "..") return false;
    if (slash == std::string_view::npos) return true;
    pos = slash + 1;
  }
  return true;
}

}  // namespace

std::string CleanUrlPath(std::string_view path) {
  if (path.empty()) return "/";
  std::vector<std::string_view> parts;
  std::size_t pos = 0;
  while (pos <= path.size()) {
    const std::size_t slash = path.find('/', pos);
    const std::size_t end = slash == std::string_view::npos ? path.size() : slash;
    const std::string_view part = path.substr(pos, end - pos);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    if (slash == std::string_view::npos) break;
    pos = slash + 1;
  }
  std::string out;
  for (const auto part : parts) {
    out += '/';
    out += part;
  }
  if (out.empty()) return "/";
  if (path.back() == '/') out += '/';
  return out;
}

void Router::Handle(std::string path, Handler handler) { routes_.push_back({std::move(path), std::move(handler)}); }

Answer Router::Route(const Request& request) const {
  if (!IsCleanUrlPath(request.path)) {
    const std::string clean = CleanUrlPath(request.path);
    std::string location = EscapeUrlPath(clean);
    if (!request.raw_query.empty()) location += "?" + request.raw_query;
    return Redirect(std::move(location));
  }
  for (const auto& route : routes_)
    if (route.path == request.path) return route.handler(request);
  return NotFound();
}

}  // namespace fontloop::net
