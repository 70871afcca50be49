// The path router: exact, case-sensitive paths to handlers.
#pragma once

#include <functional>
#include <variant>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/worker_pool.h"
#include "net/http.h"

namespace fontloop::net {

// Work that takes its time (reading files, walking folders): a handler
// leaves it to the server's workers, which run it and send what it gives.
// It may spread parts of itself over the workers it is given.
using SlowWork = std::move_only_function<Response(Workers&)>;
// Work that must not delay the workers' (a pairing's file write, say): it
// runs on a thread of its own, one task after another, with a few at most
// waiting; past them a request gets 503 at once.
struct SideWork {
  std::move_only_function<Response()> run;
};
// What a handler gives: its answer at once, or the work that makes it. A
// handler itself runs among other connections' reading and writing, so it
// only decides (checks the signature, say) and must never block. Only a
// request that passed its handler's check may leave work: a request without
// the key is answered at once.
using Answer = std::variant<Response, SlowWork, SideWork>;
using Handler = std::function<Answer(const Request&)>;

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
  Answer Route(const Request& request) const;

 private:
  struct Entry {
    std::string path;
    Handler handler;
  };
  std::vector<Entry> routes_;
};

}  // namespace fontloop::net
