/*
 * Reads the soft limit from getrlimit and counts the entries of /proc/self/fd.
 */
#include <sys/resource.h>

#include <filesystem>
#include <system_error>

#include "base/descriptors.h"

namespace fontloop {

std::optional<std::size_t> DescriptorLimit() {
  rlimit limit{};
  // A failed call gives the same answer as no limit.
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
  return static_cast<std::size_t>(limit.rlim_cur);
}

std::size_t DescriptorsOpen() {
  // One entry a descriptor, the listing's own among them.
  std::size_t count = 0;
  // With an error code nothing throws; a folder that cannot be opened counts as 0.
  std::error_code ec;
  for (std::filesystem::directory_iterator it("/proc/self/fd", ec), end; !ec && it != end; it.increment(ec)) ++count;
  return count > 0 ? count - 1 : 0;
}

}  // namespace fontloop
