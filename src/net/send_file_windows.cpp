#include <winsock2.h>
#include <windows.h>

#include <algorithm>
#include <array>
#include <span>

#include "net/send_file.h"

namespace fontloop::net {

// TransmitFile would wait until the client has taken the whole file, and a
// desktop Windows runs no more than two at a time for the whole system: a
// client that never reads would hold one. A read and a send that does not
// wait cost a copy instead; bytes read that the socket did not take are read
// again next time.
SendStep SendFileSome(const File& file, std::intptr_t socket_handle, std::uint64_t offset, std::uint64_t end) {
  const SOCKET socket = static_cast<SOCKET>(socket_handle);
  std::array<std::uint8_t, 64 * 1024> buffer;
  SendStep step;
  while (offset + step.sent < end) {
    const std::uint64_t at = offset + step.sent;
    const auto got = file.ReadAt(at, std::span(buffer.data(), std::min<std::uint64_t>(buffer.size(), end - at)));
    if (!got || *got == 0) return step;  // the file ended early, or cannot be read
    std::size_t done = 0;
    while (done < *got) {
      const int n = ::send(socket, reinterpret_cast<const char*>(buffer.data() + done), static_cast<int>(*got - done), 0);
      if (n == SOCKET_ERROR) {
        if (WSAGetLastError() == WSAEWOULDBLOCK) step.state = SendStep::State::kWouldWait;
        return step;
      }
      done += static_cast<std::size_t>(n);
      step.sent += static_cast<std::uint64_t>(n);
    }
  }
  step.state = SendStep::State::kDone;
  return step;
}

}  // namespace fontloop::net
