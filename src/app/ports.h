// Where the service listens: the loopback address and the ports it tries, in
// order, serving on the first it can. The web client's PORTS and the Windows
// helper's are made from these (tools/client_facts.cpp).
#pragma once

#include <array>

namespace fontloop {

inline constexpr const char* kLoopbackHost = "127.0.0.1";
inline constexpr std::array<int, 5> candidatePorts = {31248, 32496, 34992, 39984, 49968};

}  // namespace fontloop
