// For tests: the process out of descriptors, as a service with many clients
// may find itself.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "base/native_handle.h"

namespace fontloop {

// While it lives, the next descriptor opened fails with EMFILE: the soft
// limit is lowered and every descriptor below it taken. The limit and the
// descriptors are given back when it goes.
class DescriptorsUsedUp {
 public:
  DescriptorsUsedUp() {
    EXPECT_EQ(::getrlimit(RLIMIT_NOFILE, &saved_), 0);
    rlimit low = saved_;
    low.rlim_cur = std::min<rlim_t>(saved_.rlim_cur, 128);
    EXPECT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    for (;;) {
      NativeHandle taken(::open("/dev/null", O_RDONLY | O_CLOEXEC));
      if (!taken) break;
      taken_.push_back(std::move(taken));
    }
  }
  ~DescriptorsUsedUp() {
    taken_.clear();
    ::setrlimit(RLIMIT_NOFILE, &saved_);
  }
  DescriptorsUsedUp(const DescriptorsUsedUp&) = delete;
  DescriptorsUsedUp& operator=(const DescriptorsUsedUp&) = delete;

 private:
  rlimit saved_{};
  std::vector<NativeHandle> taken_;
};

}  // namespace fontloop
