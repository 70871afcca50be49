// A file opened for reading, shared with other readers and writers.
// Platform: file_posix.cpp / file_windows.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "lib/error.h"

namespace fontloop {

// Only regular files: a FIFO, a device or a directory (or a link to one) is
// refused once it is open, before anything is read from it, and opening never
// waits for a FIFO's writer.
class File {
 public:
  // Opens for reading; other readers and writers stay allowed.
  static Result<File> OpenForRead(const std::string& path);
  // Takes over `handle`, opened for reading without blocking; refuses (and
  // closes) it when it is not a regular file. `path` names it in errors.
  static Result<File> Adopt(std::intptr_t handle, std::string path);

  File() = default;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  // One read at `offset`; gives the bytes read (0 at the end), or an error.
  Result<std::size_t> ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) const;
  Result<std::uint64_t> Size() const;
  // Whether part of the file's size is a hole, with nothing stored: such a
  // file claims bytes it does not hold (a font file never has holes).
  bool HasHoles() const;
  bool is_open() const;

  // The platform's handle: a file descriptor, or a Windows HANDLE.
  std::intptr_t native_handle() const { return handle_; }

 private:
  explicit File(std::intptr_t handle, std::string path) : handle_(handle), path_(std::move(path)) {}
  std::intptr_t handle_ = -1;
  std::string path_;
};

}  // namespace fontloop
