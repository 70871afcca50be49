// Reading a whole file into memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/error.h"
#include "base/file.h"

namespace fontloop {

// The bytes of one file. Font files run to tens of megabytes, so large ones
// live in memory that goes back to the system as soon as they are dropped,
// rather than on a heap that may keep it. One FileBytes can be read into again
// and again: its memory is reused when it is large enough.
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

  // Makes room for files of up to `size` bytes, dropping what it holds; false
  // when the memory cannot be had (reading then allocates as it goes).
  bool Reserve(std::size_t size);

 private:
  friend Status ReadWholeFileInto(const std::string& path, FileBytes& into);
  friend Status ReadWholeFileInto(const File& file, const std::string& path, FileBytes& into);
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;      // bytes held
  std::size_t capacity_ = 0;  // bytes allocated
};

// The bytes of the regular file at `path`, as many as its size when it was
// opened, or the platform's error for the step that failed (e.g. "open
// /x.ttf: No such file or directory"). Anything but a regular file is refused
// (see File).
Result<FileBytes> ReadWholeFile(const std::string& path);

// The same into `into`, replacing what it held and reusing its memory when
// that is large enough. A request that reads many files through one FileBytes
// touches the pages of its largest file once, not once a file. On failure
// `into` holds no bytes.
Status ReadWholeFileInto(const std::string& path, FileBytes& into);

// The same for a file already open, which `path` names in errors.
Status ReadWholeFileInto(const File& file, const std::string& path, FileBytes& into);

}  // namespace fontloop
