#include <algorithm>
#include <span>

#include "base/limits.h"
#include "net/send_file.h"

namespace fontloop::net {

// TransmitFile would wait until the client has taken the whole file, and a
// desktop Windows runs no more than two at a time for the whole system: a
// client that never reads would hold one. Waiting for a socket to take more
// (a select in a thread of Asio's) proved unreliable under wine. So the
// worker reads a chunk, and the event threads write it through the
// completion port like any other answer.
SendStep SendFileSome(const File& file, std::intptr_t /*socket*/, std::uint64_t offset, std::uint64_t end,
                      std::vector<std::uint8_t>& chunk) {
  if (offset >= end) return {SendStep::State::kDone, 0};
  chunk.resize(static_cast<std::size_t>(std::min<std::uint64_t>(limits::kSendChunkBytes, end - offset)));
  std::size_t filled = 0;
  while (filled < chunk.size()) {
    const auto got = file.ReadAt(offset + filled, std::span(chunk.data() + filled, chunk.size() - filled));
    if (!got || *got == 0) break;
    filled += *got;
  }
  if (filled == 0) return {SendStep::State::kFailed, 0};  // the file ended early, or cannot be read
  chunk.resize(filled);
  return {SendStep::State::kChunk, 0};
}

}  // namespace fontloop::net
