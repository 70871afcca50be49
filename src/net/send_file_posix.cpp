#include <sys/sendfile.h>

#include <algorithm>
#include <cerrno>

#include "net/send_file.h"

namespace fontloop::net {

SendStep SendFileSome(const File& file, std::intptr_t socket, std::uint64_t offset, std::uint64_t end,
                      std::vector<std::uint8_t>& /*chunk: no copy is made here*/) {
  SendStep step;
  auto at = static_cast<off_t>(offset);
  while (offset + step.sent < end) {
    // sendfile moves at most about 2 GiB a call.
    const auto chunk = static_cast<std::size_t>(std::min<std::uint64_t>(end - offset - step.sent, 1u << 30));
    const ssize_t n = ::sendfile(static_cast<int>(socket), static_cast<int>(file.native_handle()), &at, chunk);
    if (n > 0) {
      step.sent += static_cast<std::uint64_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      step.state = SendStep::State::kWouldWait;
      return step;
    } else {
      return step;  // 0: the file ended early; else the peer went away
    }
  }
  step.state = SendStep::State::kDone;
  return step;
}

}  // namespace fontloop::net
