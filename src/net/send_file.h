// Sending a file's bytes to a connected socket that does not wait: as many
// as the socket takes now, so that a client that reads slowly, or never,
// holds no thread. Platform: send_file_posix.cpp (sendfile, no copy) /
// send_file_windows.cpp (read and send).
#pragma once

#include <cstdint>

#include "lib/file.h"

namespace fontloop::net {

struct SendStep {
  enum class State {
    kDone,       // every byte up to `end` went out
    kWouldWait,  // the socket takes no more now: wait until it can be written
    kFailed,     // the peer went away, or the file ended early
  };
  State state = State::kFailed;
  std::uint64_t sent = 0;  // bytes that went out in this step
};

// Sends the file's bytes from `offset` up to `end` on a non-blocking socket
// until they are all out or the socket is full.
SendStep SendFileSome(const File& file, std::intptr_t socket, std::uint64_t offset, std::uint64_t end);

}  // namespace fontloop::net
