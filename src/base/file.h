// A file opened for reading, shared with other readers and writers.
// Platform: file_posix.cpp / file_windows.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "base/error.h"
#include "base/native_handle.h"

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
  static Result<File> Adopt(NativeHandle handle, std::string path);

  File() = default;

  // One read at `offset`; gives the bytes read (0 at the end), or an error.
  Result<std::size_t> ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) const;
  // One read at `offset` of only what the system holds in memory already,
  // never waiting for a disk: the bytes read (fewer than asked where the
  // rest is not in memory, 0 at the end), or nothing, and nothing read, when
  // the first of them is not in memory or the platform cannot tell.
  Result<std::optional<std::size_t>> ReadAtIfInMemory(std::uint64_t offset, std::span<std::uint8_t> into) const;
  Result<std::uint64_t> Size() const;
  // The size the file had when it was opened, as the check that it is a
  // regular file saw it: all a reader that must never read past what was
  // there needs, without asking the system again.
  std::uint64_t opened_size() const { return opened_size_; }
  // Whether part of the file's size is a hole, with nothing stored: such a
  // file claims bytes it does not hold (a font file never has holes).
  bool HasHoles() const;
  // The same for a file already known to hold `size` bytes.
  bool HasHoles(std::uint64_t size) const;
  // Asks the system to start reading up to `most` bytes from the start into
  // its cache, and returns without waiting, so that the reads of many files
  // overlap. Only advice: whatever fails is left alone.
  // Platform: read_ahead_posix.cpp / read_ahead_windows.cpp.
  void WillRead(std::uint64_t most) const;
  bool is_open() const { return static_cast<bool>(handle_); }

  // The platform's handle: a file descriptor, or a Windows HANDLE.
  std::intptr_t native_handle() const { return handle_.get(); }

 private:
  File(NativeHandle handle, std::string path) : handle_(std::move(handle)), path_(std::move(path)) {}
  NativeHandle handle_;
  std::string path_;
  std::uint64_t opened_size_ = 0;
};

}  // namespace fontloop
