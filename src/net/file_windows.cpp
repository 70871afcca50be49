/*
 * Implements File on a Win32 handle: opening, positioned reads, size and sending to a socket.
 * SendTo first lets TransmitFile copy the data in large chunks and, if a call fails, carries on
 * from the last confirmed offset with ReadAt and SendAll. Sending moves the handle's own file
 * position, so two sends on one File must not overlap.
 */
#include <winsock2.h>
#include <windows.h>
#include <mswsock.h>

#include <algorithm>
#include <array>
#include <optional>

#include "lib/system_error.h"
#include "lib/wide.h"
#include "net/file.h"

namespace fontloop::net {
namespace {

HANDLE AsHandle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// TransmitFile takes at most 2^31 - 2 bytes a call.
constexpr std::uint64_t kTransmitChunk = std::uint64_t{1} << 30;

bool Seek(HANDLE file, std::uint64_t offset) {
  LARGE_INTEGER to{};
  to.QuadPart = static_cast<LONGLONG>(offset);
  return SetFilePointerEx(file, to, nullptr, FILE_BEGIN) != 0;
}

// A move by zero from the current place changes nothing and reports where the position is.
std::optional<std::uint64_t> Position(HANDLE file) {
  LARGE_INTEGER zero{}, at{};
  if (!SetFilePointerEx(file, zero, &at, FILE_CURRENT)) return std::nullopt;
  return static_cast<std::uint64_t>(at.QuadPart);
}

// Sends every byte of the buffer; false when the peer went away.
bool SendAll(SOCKET socket, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    // The 1 MiB cap keeps the size within the int that send takes. A call may accept fewer bytes
    // than offered, hence the loop.
    const int n = ::send(socket, reinterpret_cast<const char*>(data), static_cast<int>(std::min<std::size_t>(size, 1 << 20)), 0);
    if (n == SOCKET_ERROR || n == 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

Result<File> File::OpenForRead(const std::string& path) {
  const auto wide = WidePath(path);
  // A path that cannot be converted is reported as a file that was not found.
  if (!wide) return std::unexpected(SystemError(ERROR_FILE_NOT_FOUND, "open", path));
  // Other readers and writers stay allowed while the file is served.
  const HANDLE file = CreateFileW(wide->c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::unexpected(LastSystemError("open", path));
  return File(reinterpret_cast<std::intptr_t>(file), path);
}

// The source gives up its handle, so that its destructor does not close the file now owned here.
File::File(File&& other) noexcept : handle_(other.handle_), path_(std::move(other.path_)) { other.handle_ = -1; }

File& File::operator=(File&& other) noexcept {
  // Without this test a self-move would close the handle and then lose it.
  if (this != &other) {
    if (is_open()) CloseHandle(AsHandle(handle_));
    handle_ = other.handle_;
    path_ = std::move(other.path_);
    other.handle_ = -1;
  }
  return *this;
}

File::~File() {
  if (is_open()) CloseHandle(AsHandle(handle_));
}

// INVALID_HANDLE_VALUE is also -1, so a default-made, moved-from or failed handle all read as
// closed.
bool File::is_open() const { return handle_ != -1; }

Result<std::size_t> File::ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) const {
  // On a handle opened for synchronous use, the structure only supplies the offset and the call
  // still blocks. The offset is split into 32-bit halves: 4294967301 (2^32 + 5) gives Offset 5 and
  // OffsetHigh 1.
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD got = 0;
  // At most 1 GiB a call, which fits a DWORD; a larger buffer is filled only in part and the
  // caller must read on.
  const DWORD want = static_cast<DWORD>(std::min<std::size_t>(into.size(), 1u << 30));
  if (!ReadFile(AsHandle(handle_), into.data(), want, &got, &at)) {
    // A read at or past the end with an explicit offset fails with this code, which becomes the 0
    // that callers expect at the end.
    if (GetLastError() == ERROR_HANDLE_EOF) return 0;
    return std::unexpected(LastSystemError("read", path_));
  }
  return static_cast<std::size_t>(got);
}

Result<std::uint64_t> File::Size() const {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(AsHandle(handle_), &size)) return std::unexpected(LastSystemError("stat", path_));
  return static_cast<std::uint64_t>(size.QuadPart);
}

std::uint64_t File::SendTo(std::intptr_t socket_handle, std::uint64_t count) const {
  const HANDLE file = AsHandle(handle_);
  const SOCKET socket = static_cast<SOCKET>(socket_handle);
  if (!Seek(file, 0)) return 0;
  std::uint64_t sent = 0;
  // The system copies from the file's current position; the position
  // afterwards tells how far it got, which is short when the file shrank.
  while (sent < count) {
    // A count of 2.5 GiB goes out as chunks of 1, 1 and 0.5 GiB. The chunk is never 0, which
    // TransmitFile would take as the whole file.
    const DWORD chunk = static_cast<DWORD>(std::min(count - sent, kTransmitChunk));
    if (!TransmitFile(socket, file, chunk, 0, nullptr, nullptr, 0)) break;
    const auto at = Position(file);
    if (!at || *at <= sent) return sent;  // the file ended early
    sent = std::min(*at, count);
  }
  if (sent == count) return sent;

  // Where TransmitFile is refused, a plain read and send loop does the rest.
  if (!Seek(file, sent)) return sent;
  std::array<std::uint8_t, 64 * 1024> buffer;
  while (sent < count) {
    // Asking for no more than what is left keeps the total at `count` even if the file has grown
    // meanwhile.
    const auto got = ReadAt(sent, std::span(buffer.data(), std::min<std::uint64_t>(buffer.size(), count - sent)));
    if (!got || *got == 0) break;
    if (!SendAll(socket, buffer.data(), *got)) break;
    sent += *got;
  }
  return sent;
}

}  // namespace fontloop::net
