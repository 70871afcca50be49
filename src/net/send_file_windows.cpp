#include <winsock2.h>
#include <windows.h>
#include <mswsock.h>

#include <algorithm>
#include <array>
#include <optional>
#include <span>

#include "net/send_file.h"

namespace fontloop::net {
namespace {

// TransmitFile takes at most 2^31 - 2 bytes a call.
constexpr std::uint64_t kTransmitChunk = std::uint64_t{1} << 30;

bool Seek(HANDLE file, std::uint64_t offset) {
  LARGE_INTEGER to{};
  to.QuadPart = static_cast<LONGLONG>(offset);
  return SetFilePointerEx(file, to, nullptr, FILE_BEGIN) != 0;
}

std::optional<std::uint64_t> Position(HANDLE file) {
  LARGE_INTEGER zero{}, at{};
  if (!SetFilePointerEx(file, zero, &at, FILE_CURRENT)) return std::nullopt;
  return static_cast<std::uint64_t>(at.QuadPart);
}

// Sends every byte of the buffer; false when the peer went away.
bool SendAll(SOCKET socket, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const int n = ::send(socket, reinterpret_cast<const char*>(data), static_cast<int>(std::min<std::size_t>(size, 1 << 20)), 0);
    if (n == SOCKET_ERROR || n == 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::uint64_t SendFile(const File& file, std::intptr_t socket_handle, std::uint64_t count) {
  const HANDLE handle = reinterpret_cast<HANDLE>(file.native_handle());
  const SOCKET socket = static_cast<SOCKET>(socket_handle);
  if (!Seek(handle, 0)) return 0;
  std::uint64_t sent = 0;
  // The system copies from the file's current position; the position
  // afterwards tells how far it got, which is short when the file shrank.
  while (sent < count) {
    const DWORD chunk = static_cast<DWORD>(std::min(count - sent, kTransmitChunk));
    if (!TransmitFile(socket, handle, chunk, 0, nullptr, nullptr, 0)) break;
    const auto at = Position(handle);
    if (!at || *at <= sent) return sent;  // the file ended early
    sent = std::min(*at, count);
  }
  if (sent == count) return sent;

  // Where TransmitFile is refused, a plain read and send loop does the rest.
  std::array<std::uint8_t, 64 * 1024> buffer;
  while (sent < count) {
    const auto got =
        file.ReadAt(sent, std::span(buffer.data(), std::min<std::uint64_t>(buffer.size(), count - sent)));
    if (!got || *got == 0) break;
    if (!SendAll(socket, buffer.data(), *got)) break;
    sent += *got;
  }
  return sent;
}

}  // namespace fontloop::net
