// The path router: exact, case-sensitive paths to handlers.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "net/http.h"

namespace fontloop::net {

using Handler = std::function<Response(const Request&)>;

// The path in clean form: one "/" between elements, no "." or ".." elements,
// rooted at "/"; a trailing slash survives.
std::string CleanUrlPath(std::string_view path);

class Router {
 public:
  // Complete before the first request and read-only afterwards.
  void Handle(std::string path, Handler handler);

  // A path in the table goes to its handler, whatever the method; an unclean
  // path is redirected with 301 to its clean form (query kept); anything else
  // gets 404.
  Response Route(const Request& request) const;

 private:
  std::vector<std::pair<std::string, Handler>> routes_;
};

}  // namespace fontloop::net
