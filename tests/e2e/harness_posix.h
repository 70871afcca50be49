// The harness's socket side on POSIX, for tests that drive a connection step
// by step.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include <sys/types.h>

namespace fontloop::e2e {

// A socket connected to 127.0.0.1:port whose reads wait at most `timeout`;
// -1 when nothing accepts. The caller closes it.
int Connect(int port, std::chrono::seconds timeout = std::chrono::seconds(20));

// A Linux desktop user's environment: the key, HOME and, when given,
// XDG_DATA_HOME, and neither font directory variable, so that the service
// reads the desktop's font directories.
std::map<std::string, std::string> DesktopServiceEnv(const std::filesystem::path& home,
                                                     const std::optional<std::filesystem::path>& xdg_data_home);

// A field of the process's /proc status, in its unit (kB for memory); -1
// when it is not there.
long ProcStatus(pid_t pid, const std::string& field);

// The descriptors the process holds now.
long OpenDescriptors(pid_t pid);

// Waits until `done` holds, for at most `limit`.
template <class Done>
bool WaitFor(Done done, std::chrono::seconds limit = std::chrono::seconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// Whether the service has closed `fd`: reads what is there without waiting
// (into `got`, when given) and tells whether the end has come.
bool ClosedByService(int fd, std::string* got = nullptr);

}  // namespace fontloop::e2e
