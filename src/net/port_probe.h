// Whether a port of the candidates can be served on.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace fontloop {

// Tells whether host:port can be listened on right now, and gives the
// address text to serve on ("127.0.0.1:31248"). Leaves nothing listening.
Result<std::string> CheckFreeIpPort(std::string_view host, int port);

}  // namespace fontloop
