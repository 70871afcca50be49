// The HTTP/1.1 server: one thread per connection, persistent connections,
// no time limits.
#pragma once

#include <string>

#include "lib/error.h"
#include "net/router.h"

namespace fontloop::net {

// Listens on address ("127.0.0.1:31248") and serves connections until
// listening or accepting fails for good; gives that error. Never returns
// otherwise.
Status Serve(const std::string& address, const Router& router);

}  // namespace fontloop::net
