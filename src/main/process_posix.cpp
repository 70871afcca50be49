#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "main/process.h"

namespace fontloop {
namespace {

// A descriptor 0, 1 or 2 left closed by whoever started us would be the next
// one opened: the lock file would become standard output and collect the
// progress lines. /dev/null takes each closed one first.
void FillStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor is `fd`, as those below it are open.
    const int opened = ::open("/dev/null", O_RDWR | O_NOCTTY);
    if (opened >= 0 && opened != fd) ::close(opened);
  }
}

// Each connection holds a descriptor for its life, so the soft limit (often
// 1024) would end accepting at about a thousand idle clients. The hard limit
// is what the system allows this process.
void RaiseDescriptorLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
  limit.rlim_cur = limit.rlim_max;
  (void)::setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace

void PrepareProcess() {
  FillStandardDescriptors();
  RaiseDescriptorLimit();
  std::signal(SIGPIPE, SIG_IGN);
}

}  // namespace fontloop
