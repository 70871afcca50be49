// Reading a whole file into memory. One implementation per platform:
// read_file_posix.cpp (and read_file_windows.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "lib/error.h"

namespace fontloop {

// The bytes of one file. Font files run to tens of megabytes, so large ones
// live in memory that goes back to the system as soon as they are dropped,
// rather than on a heap that may keep it.
class FileBytes {
 public:
  FileBytes() = default;
  FileBytes(FileBytes&& other) noexcept;
  FileBytes& operator=(FileBytes&& other) noexcept;
  FileBytes(const FileBytes&) = delete;
  FileBytes& operator=(const FileBytes&) = delete;
  ~FileBytes();

  const std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

 private:
  friend Result<FileBytes> ReadWholeFile(const std::string& path);
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;      // bytes held
  std::size_t capacity_ = 0;  // bytes allocated
};

// Every byte of the file at `path`, or the platform's error for the step that
// failed (e.g. "open /x.ttf: No such file or directory").
Result<FileBytes> ReadWholeFile(const std::string& path);

}  // namespace fontloop
