// Writing to standard output or standard error from a thread that may wait,
// but never for ever: platform: output_stream_posix.cpp /
// output_stream_windows.cpp.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "base/native_handle.h"

namespace fontloop {

class OutputStream {
 public:
  // 1: standard output; 2: standard error.
  explicit OutputStream(int stream);
  ~OutputStream();
  OutputStream(const OutputStream&) = delete;
  OutputStream& operator=(const OutputStream&) = delete;

  // Writes a part of `bytes` once the stream takes it, waiting at most
  // `wait_ms` for that; gives the bytes written, 0 when it took none in that
  // time, or none when it failed for good (closed, or no stream at all).
  // From one thread only.
  std::optional<std::size_t> WriteSome(std::string_view bytes, int wait_ms);

  // Ends a write that waits on the stream, from another thread (where the
  // platform's writes cannot wait for a time only).
  void Interrupt();

 private:
  int stream_;
  NativeHandle writer_thread_;  // Windows: the thread that writes, for Interrupt
};

}  // namespace fontloop
