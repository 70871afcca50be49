#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <limits>

#include "base/native_handle.h"
#include "base/process.h"

namespace fontloop {
namespace {

// A descriptor 0, 1 or 2 left closed by whoever started us would be the next
// one opened: the lock file would become standard output and collect the
// progress lines. /dev/null takes each closed one first.
void FillStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor is `fd`, as those below it are open.
    NativeHandle opened(::open("/dev/null", O_RDWR | O_NOCTTY));
    if (opened.get() == fd) (void)opened.release();  // it stays, for good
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

// glibc serves large blocks with mappings of their own and gives the top of
// a heap back whenever a little more than the largest such block lies free
// there, both by thresholds that adapt to the sizes it has seen. FreeType
// takes about a megabyte for one face of a CJK font (in blocks of up to a few
// hundred kilobytes) on opening it and frees it on closing it, so every such
// face of a list paid for its own fresh pages: page faults and clearing took
// more than half of a list's time. Above fixed thresholds of these sizes the
// next face reuses the pages; ReturnFreedMemory gives them back once the
// request is done.
void KeepFreedMemory() {
  constexpr int kMapFrom = 32 << 20;  // glibc's own upper bound for the adaptive threshold
  (void)::mallopt(M_MMAP_THRESHOLD, kMapFrom);
  (void)::mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
  // glibc's heap sets itself up on its first use, and that set-up is not safe
  // from two threads at once. Where another allocator serves malloc
  // (AddressSanitizer's, which also takes the mallopt calls above), the first
  // use of glibc's heap would be ReturnFreedMemory on two workers at the same
  // moment: one of them crashed in malloc_trim about once in 300 sixteen-list
  // runs. The first use is here, while the process has one thread.
  (void)::malloc_trim(0);
}

}  // namespace

void PrepareProcess() {
  FillStandardDescriptors();
  RaiseDescriptorLimit();
  std::signal(SIGPIPE, SIG_IGN);
  KeepFreedMemory();
}

void ReturnFreedMemory() { (void)::malloc_trim(0); }

}  // namespace fontloop
