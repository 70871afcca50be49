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
  // Complete before the first request and read-only afterwards. A handler
  // that `answers_at_once` neither blocks nor takes long, and gives a body
  // held in memory: the server may run it among other connections' work.
  void Handle(std::string path, Handler handler, bool answers_at_once = false);

  // Whether the answer to a request for `path` comes at once: a redirect, a
  // 404, or a handler that answers at once.
  bool AnswersAtOnce(std::string_view path) const;

  // A path in the table goes to its handler, whatever the method; an unclean
  // path is redirected with 301 to its clean form (query kept); anything else
  // gets 404.
  Response Route(const Request& request) const;

 private:
  struct Entry {
    std::string path;
    Handler handler;
    bool answers_at_once;
  };
  std::vector<Entry> routes_;
};

}  // namespace fontloop::net
