// An open file for streaming a response body, and the copy to a socket.
// Platform: file_posix.cpp (sendfile) / file_windows.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "lib/error.h"

namespace fontloop::net {

class File {
 public:
  // Opens for reading; other readers and writers stay allowed.
  static Result<File> OpenForRead(const std::string& path);

  File() = default;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  // One read at `offset`; gives the bytes read (0 at the end), or an error.
  Result<std::size_t> ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) const;
  Result<std::uint64_t> Size() const;
  bool is_open() const;

  // Copies `count` bytes from the file's start to the connected socket.
  // Gives the number of bytes that went out; fewer than `count` means the
  // file shrank or the peer went away.
  std::uint64_t SendTo(std::intptr_t socket, std::uint64_t count) const;

 private:
  explicit File(std::intptr_t handle, std::string path) : handle_(handle), path_(std::move(path)) {}
  std::intptr_t handle_ = -1;
  std::string path_;
};

}  // namespace fontloop::net
