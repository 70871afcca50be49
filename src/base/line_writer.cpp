#include "base/line_writer.h"

#include <chrono>
#include <utility>

namespace fontloop {
namespace {

// How long one wait for the stream lasts, so that the writer sees a stop.
constexpr int kWaitMilliseconds = 100;
// How long a writer that is to stop goes on offering what is queued to a
// stream that takes nothing.
constexpr auto kLastWrites = std::chrono::seconds(1);

}  // namespace

LineWriter::LineWriter(int stream, std::size_t most_bytes)
    : out_(stream), most_bytes_(most_bytes), writer_([this] { Write(); }) {}

LineWriter::~LineWriter() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  // Where a write cannot wait for a time only, it is ended once the last
  // writes' time is over.
  std::mutex done_mutex;
  std::condition_variable done;
  bool joined = false;
  std::thread interrupter;
  try {
    interrupter = std::thread([&] {
      std::unique_lock lock(done_mutex);
      if (!done.wait_for(lock, kLastWrites + std::chrono::seconds(1), [&] { return joined; })) out_.Interrupt();
    });
  } catch (...) {
    // No thread to spare: the writes wait for the stream, as before.
  }
  writer_.join();
  {
    std::lock_guard lock(done_mutex);
    joined = true;
  }
  done.notify_all();
  if (interrupter.joinable()) interrupter.join();
}

void LineWriter::Print(std::string_view text) noexcept {
  try {
    std::string line;
    line.reserve(text.size() + 1);
    line.append(text);
    line += '\n';
    {
      std::lock_guard lock(mutex_);
      if (stopping_ || queued_bytes_ + line.size() > most_bytes_) {
        ++dropped_;
        return;
      }
      queued_bytes_ += line.size();
      lines_.push_back(std::move(line));
    }
    wake_.notify_one();
  } catch (...) {
    std::lock_guard lock(mutex_);
    ++dropped_;
  }
}

std::uint64_t LineWriter::dropped() const {
  std::lock_guard lock(mutex_);
  return dropped_;
}

bool LineWriter::WriteAll(std::string_view bytes) {
  std::optional<std::chrono::steady_clock::time_point> last;
  while (!bytes.empty()) {
    const auto n = out_.WriteSome(bytes, kWaitMilliseconds);
    if (!n) return false;
    bytes.remove_prefix(*n);
    if (*n > 0) continue;
    std::lock_guard lock(mutex_);
    if (!stopping_) continue;
    const auto now = std::chrono::steady_clock::now();
    if (!last) last = now + kLastWrites;
    if (now > *last) return false;
  }
  return true;
}

// Once the stream takes lines again, standard error says how many it missed
// (offered once, never waited for).
void LineWriter::NoteDropped() {
  std::uint64_t dropped = 0;
  {
    std::lock_guard lock(mutex_);
    dropped = dropped_;
  }
  if (dropped == noted_) return;
  const std::string note = "fontloop: " + std::to_string(dropped - noted_) +
                           " lines of standard output were dropped: it took none for a while\n";
  noted_ = dropped;
  OutputStream(2).WriteSome(note, 0);
}

void LineWriter::Write() {
  bool failed = false;  // the stream is gone: what comes is dropped
  for (;;) {
    std::string batch;
    std::size_t count = 0;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !lines_.empty(); });
      if (lines_.empty()) return;
      for (auto& line : lines_) batch += line;
      count = lines_.size();
      lines_.clear();
      queued_bytes_ = 0;
    }
    if (failed || !WriteAll(batch)) {
      failed = true;
      std::lock_guard lock(mutex_);
      dropped_ += count;
      continue;
    }
    NoteDropped();
  }
}

}  // namespace fontloop
