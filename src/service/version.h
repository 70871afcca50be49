// The service's version: what "/font/version" answers and `--version`
// prints. The web client's SERVICE_VERSION and its package's version are
// made from it (tools/client_facts.cpp), and the Debian package reads it
// here (scripts/package-debian.sh).
#pragma once

#include <string_view>

namespace fontloop {

inline constexpr std::string_view kVersion = "v1.0.2";

}  // namespace fontloop
