// The harness's socket side on POSIX, for tests that drive a connection step
// by step.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace fontloop::e2e {

// A socket connected to 127.0.0.1:port whose reads wait at most `timeout`;
// -1 when nothing accepts. The caller closes it.
int Connect(int port, std::chrono::seconds timeout = std::chrono::seconds(20));

// A Linux desktop user's environment: the key, HOME and, when given,
// XDG_DATA_HOME, and neither font directory variable, so that the service
// reads the desktop's font directories.
std::map<std::string, std::string> DesktopServiceEnv(const std::filesystem::path& home,
                                                     const std::optional<std::filesystem::path>& xdg_data_home);

}  // namespace fontloop::e2e
