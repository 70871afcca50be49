// Whether a connection to the service comes from a process of the user the
// service runs as (platform: connection_user_posix.cpp /
// connection_user_windows.cpp). On a computer that several people use, a
// program of one of them must not pair a site with another's service.
#pragma once

#include <cstdint>

#include "base/error.h"

namespace fontloop {

// The two ends of a TCP connection to the service, as the service's socket
// sees them: IPv4 addresses in host byte order.
struct ConnectionEnds {
  std::uint32_t client_address = 0;
  std::uint16_t client_port = 0;
  std::uint32_t server_address = 0;
  std::uint16_t server_port = 0;
};

// True when the socket of the connection's client end belongs to this
// process's user. Linux asks the kernel for that one socket by its exact
// addresses and ports over sock_diag (a few system calls and a hash look-up,
// whatever the number of connections), so it may run on an event thread.
// Windows asks GetExtendedTcpTable for the client's process and compares the
// user of its token with this process's: a copy of the machine's IPv4
// connection table, so its cost grows with the machine's connections. Fails
// when the connection is not found or its owner cannot be told.
Result<bool> ConnectionIsSameUser(const ConnectionEnds& ends);

}  // namespace fontloop
