#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "main/connection_user.h"

namespace fontloop {
namespace {

// Files under /proc claim a size of 0, so they are read to their end; the
// table of a machine with a hundred thousand connections is some 15 MB.
constexpr std::size_t kMaxTableBytes = std::size_t{64} << 20;

std::optional<std::string> ReadProcFile(const char* path) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string text;
  char chunk[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || text.size() + static_cast<std::size_t>(n) > kMaxTableBytes) break;
    text.append(chunk, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return text;
}

}  // namespace

Result<bool> ConnectionIsSameUser(std::uint16_t remote_port, std::uint16_t local_port) {
  // The client end's local port is the connection's remote port.
  for (const bool v6 : {false, true}) {
    const auto table = ReadProcFile(v6 ? "/proc/net/tcp6" : "/proc/net/tcp");
    if (!table) continue;
    if (const auto uid = SocketOwner(*table, v6, remote_port, local_port)) return *uid == ::geteuid();
  }
  return Fail("the connection's owner cannot be found");
}

}  // namespace fontloop
