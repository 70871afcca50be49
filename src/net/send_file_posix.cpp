#include <sys/sendfile.h>

#include <algorithm>
#include <cerrno>

#include "net/send_file.h"

namespace fontloop::net {

std::uint64_t SendFile(const File& file, std::intptr_t socket, std::uint64_t count) {
  off_t offset = 0;
  std::uint64_t sent = 0;
  while (sent < count) {
    // sendfile moves at most about 2 GiB a call.
    const auto chunk = static_cast<std::size_t>(std::min<std::uint64_t>(count - sent, 1u << 30));
    const ssize_t n = ::sendfile(static_cast<int>(socket), static_cast<int>(file.native_handle()), &offset, chunk);
    if (n > 0) {
      sent += static_cast<std::uint64_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // 0: the file ended early; <0: the peer went away
    }
  }
  return sent;
}

}  // namespace fontloop::net
