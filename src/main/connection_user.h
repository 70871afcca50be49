// Whether a connection to the service comes from a process of the user the
// service runs as (platform: connection_user_posix.cpp /
// connection_user_windows.cpp). On a computer that several people use, a
// program of one of them must not pair a site with another's service.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "lib/error.h"

namespace fontloop {

// The TCP connection whose client end is 127.0.0.1:`remote_port` and whose
// server end is the service's `local_port`: true when the socket of the
// client end belongs to this process's user. Linux reads the owner from
// /proc/net/tcp (and tcp6, for a client on a dual-stack socket); Windows
// asks GetExtendedTcpTable for the client's process and compares the user
// of its token with this process's. Fails when the connection is not found
// or its owner cannot be told: the caller refuses then. Reads system
// tables: for the workers.
Result<bool> ConnectionIsSameUser(std::uint16_t remote_port, std::uint16_t local_port);

// In the text of /proc/net/tcp (`v6`: /proc/net/tcp6), the uid of the
// socket whose local address is 127.0.0.1:`local_port` (in tcp6 the same
// address mapped, ::ffff:127.0.0.1) and whose remote address is
// 127.0.0.1:`remote_port`; none when no line says so, or a line that would
// is malformed.
std::optional<std::uint32_t> SocketOwner(std::string_view table, bool v6, std::uint16_t local_port,
                                         std::uint16_t remote_port);

}  // namespace fontloop
