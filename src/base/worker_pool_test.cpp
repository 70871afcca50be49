#include "base/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <new>
#include <vector>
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

// Every part runs once, on a free pool, on a pool whose every worker is
// held by other work (this thread then runs them all), and with no pool.
TEST(RunParts, RunsEveryPartOnceWhateverThePoolIsDoing) {
  constexpr std::size_t kParts = 50;
  const auto run = [](Workers& workers) {
    std::vector<std::atomic<int>> runs(kParts);
    RunParts(workers, kParts, [&runs](std::size_t i) { ++runs[i]; });
    for (std::size_t i = 0; i < kParts; ++i) EXPECT_EQ(runs[i], 1) << "part " << i;
  };
  WorkerPool pool(3);
  run(pool);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> held = 0;
  for (int i = 0; i < 3; ++i) pool.Post([&held, released] { ++held; released.wait(); });
  while (held < 3) std::this_thread::yield();
  run(pool);
  release.set_value();
  InlineWorkers here;
  run(here);
  RunParts(pool, 0, [](std::size_t) { ADD_FAILURE() << "no part to run"; });
}

// A part that throws: the exception comes out of RunParts once the parts
// taken have returned; the pool goes on.
TEST(RunParts, APartsExceptionIsThrownToTheCaller) {
  WorkerPool pool(3);
  std::atomic<int> ran = 0;
  EXPECT_THROW(RunParts(pool, 20,
                        [&ran](std::size_t i) {
                          ++ran;
                          if (i == 7) throw std::bad_alloc();
                        }),
               std::bad_alloc);
  EXPECT_LE(ran, 20);
  std::atomic<int> after = 0;
  RunParts(pool, 10, [&after](std::size_t) { ++after; });
  EXPECT_EQ(after, 10);
}

}  // namespace
}  // namespace fontloop
