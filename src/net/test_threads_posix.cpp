/*
 * Counts the process's threads as the entries of /proc/self/task, one for each thread.
 */
#include <filesystem>

#include "net/test_client.h"

namespace fontloop::net {

const int kIoContextThreads = 0;

int ThreadsInProcess() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++count;
  return count;
}

}  // namespace fontloop::net
