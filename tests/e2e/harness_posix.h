// The harness's socket side on POSIX, for tests that drive a connection step
// by step.
#pragma once

#include <chrono>

namespace fontloop::e2e {

// A socket connected to 127.0.0.1:port whose reads wait at most `timeout`;
// -1 when nothing accepts. The caller closes it.
int Connect(int port, std::chrono::seconds timeout = std::chrono::seconds(20));

}  // namespace fontloop::e2e
