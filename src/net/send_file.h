// Sending a file's bytes to a connected socket without a thread that waits
// for the client: each step runs on a worker and does what needs no waiting.
// Platform: send_file_posix.cpp (sendfile into the non-blocking socket, no
// copy) / send_file_windows.cpp (a chunk read into memory, which the event
// threads then write with the system's completion ports).
#pragma once

#include <cstdint>
#include <vector>

#include "base/file.h"

namespace fontloop::net {

struct SendStep {
  enum class State {
    kDone,       // every byte up to `end` went out
    kWouldWait,  // the socket takes no more now: wait until it can be written
    kChunk,      // `chunk` holds the next bytes: write them, then step again
    kFailed,     // the peer went away, or the file ended early
  };
  State state = State::kFailed;
  std::uint64_t sent = 0;  // bytes that went out in this step
};

// Moves the file's bytes from `offset` towards `end` to the socket as far as
// it takes them now, or reads the next of them into `chunk`.
SendStep SendFileSome(const File& file, std::intptr_t socket, std::uint64_t offset, std::uint64_t end,
                      std::vector<std::uint8_t>& chunk);

}  // namespace fontloop::net
