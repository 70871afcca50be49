#include <gtest/gtest.h>
#include <sched.h>

#include <thread>

#include "base/processors.h"
#include "base/worker_pool.h"

namespace fontloop {
namespace {

// Run on a thread of its own: the affinity set here is that thread's alone.
TEST(UsableProcessors, FollowTheAffinityAndThePoolKeepsTwoAtLeast) {
  std::thread([] {
    cpu_set_t all;
    ASSERT_EQ(::sched_getaffinity(0, sizeof all, &all), 0);
    EXPECT_EQ(UsableProcessors(), static_cast<unsigned>(CPU_COUNT(&all)));

    int first = 0;
    while (!CPU_ISSET(first, &all)) ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
    EXPECT_EQ(UsableProcessors(), 1u);
    EXPECT_EQ(WorkerPool::DefaultSize(), 2u);
  }).join();
}

}  // namespace
}  // namespace fontloop
