// Lines for standard output (or standard error) that no caller ever waits
// for: they go into a bounded queue that one writer thread of the writer's
// own drains. When the stream takes nothing (a pipe nobody reads, a
// terminal on hold), the queue fills and further lines are dropped and
// counted, never waited for; when it keeps up, every line goes out as it was
// given, whole and in order.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "base/output_stream.h"

namespace fontloop {

class LineWriter {
 public:
  // Writes to `stream` (1: standard output, 2: standard error; on POSIX any
  // descriptor open for writing), holding at
  // most `most_bytes` of lines not yet written. Throws std::system_error
  // when its thread cannot be made.
  LineWriter(int stream, std::size_t most_bytes);
  // Writes what is queued while the stream takes it (for a second at most
  // once it takes nothing), then joins the writer.
  ~LineWriter();
  LineWriter(const LineWriter&) = delete;
  LineWriter& operator=(const LineWriter&) = delete;

  // Queues `text` and a line feed, or counts it as dropped when the queue is
  // full. Never blocks on the stream: from any thread.
  void Print(std::string_view text) noexcept;

  // The lines dropped so far.
  std::uint64_t dropped() const;

 private:
  void Write();
  // Writes `bytes` whole; false when the stream failed, or took nothing
  // until the writer was to stop.
  bool WriteAll(std::string_view bytes);
  void NoteDropped();

  OutputStream out_;
  const std::size_t most_bytes_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::string> lines_;
  std::size_t queued_bytes_ = 0;
  std::uint64_t dropped_ = 0;
  bool stopping_ = false;
  std::uint64_t noted_ = 0;  // the drops standard error was told of; the writer's
  std::thread writer_;  // last: it starts once the rest is ready
};

}  // namespace fontloop
