#include "base/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <thread>

namespace fontloop {
namespace {

TEST(WorkerPool, RunsEveryTaskOnItsWorkers) {
  std::atomic<int> ran = 0;
  {
    WorkerPool pool(3);
    EXPECT_EQ(pool.size(), 3u);
    std::promise<void> last;
    for (int i = 0; i < 100; ++i) pool.Post([&] { ++ran; });
    pool.Post([&] { last.set_value(); });
    last.get_future().wait();
  }
  EXPECT_EQ(ran, 100);
}

// Stopping drops what waits, unrun (and destroys it), and waits for what runs.
TEST(WorkerPool, StopDropsWaitingTasksAndJoinsRunningOnes) {
  WorkerPool pool(1);
  std::promise<void> started, release;
  std::atomic<bool> finished = false, dropped_ran = false;
  pool.Post([&] {
    started.set_value();
    release.get_future().wait();
    finished = true;
  });
  started.get_future().wait();
  auto owned = std::make_shared<int>(1);
  pool.Post([&dropped_ran, owned] { dropped_ran = true; });
  std::weak_ptr<int> watch = owned;
  owned.reset();
  std::thread stopper([&] { pool.Stop(); });
  // The waiting task is destroyed, unrun, before the running one may end.
  while (!watch.expired()) std::this_thread::yield();
  release.set_value();
  stopper.join();
  EXPECT_TRUE(finished);
  EXPECT_FALSE(dropped_ran);
  pool.Post([&dropped_ran] { dropped_ran = true; });  // refused after Stop
  EXPECT_FALSE(dropped_ran);
}

}  // namespace
}  // namespace fontloop
