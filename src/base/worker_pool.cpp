/*
 * Runs tasks on a fixed set of threads fed from one locked queue, and splits a job into numbered
 * parts that the caller works on too. Posting wakes one thread, which takes the oldest task and
 * runs it with the lock released. Stopping drops what is still queued, lets running tasks finish
 * and joins the threads.
 */
#include "base/worker_pool.h"

#include "base/processors.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <utility>

namespace fontloop {

namespace {

// The parts of one RunParts, shared with the tasks it posts, which may start
// after it returned: they then find no part left and touch nothing else.
struct Parts {
  Parts(std::size_t count, std::function<void(std::size_t)> part) : count(count), part(std::move(part)) {}

  const std::size_t count;
  const std::function<void(std::size_t)> part;
  std::atomic<std::size_t> next = 0;
  std::mutex mutex;
  std::condition_variable idle;
  // Threads now inside Take, not tasks posted.
  unsigned busy = 0;  // under `mutex`
  std::exception_ptr failure;  // under `mutex`

  void Take() noexcept {
    {
      // Raised before an index is claimed, so a claimed part is always covered by a nonzero
      // `busy`.
      std::lock_guard lock(mutex);
      ++busy;
    }
    std::exception_ptr failed;
    // The shared counter hands each index to one thread. It runs past `count` as threads find
    // nothing left, which does no harm.
    for (std::size_t i = next++; i < count && !failed; i = next++) {
      try {
        part(i);
      } catch (...) {
        failed = std::current_exception();
      }
    }
    std::lock_guard lock(mutex);
    // The first failure recorded is kept; later ones are dropped.
    if (failed && !failure) failure = failed;
    if (--busy == 0) idle.notify_all();
  }
};

}  // namespace

void RunParts(Workers& workers, std::size_t parts, std::function<void(std::size_t)> part) {
  const auto shared = std::make_shared<Parts>(parts, std::move(part));
  const std::size_t threads = std::min<std::size_t>(workers.size(), parts);
  // Starts at 1 because the caller is one of the threads: 4 workers and 10 parts post 3 tasks.
  for (std::size_t i = 1; i < threads; ++i) workers.Post([shared] { shared->Take(); });
  shared->Take();
  std::unique_lock lock(shared->mutex);
  // Waits only for threads that have entered Take, so tasks still queued cannot block it, even
  // when the caller is itself a pool thread.
  shared->idle.wait(lock, [&] { return shared->busy == 0; });
  if (shared->failure) std::rethrow_exception(shared->failure);
}

unsigned WorkerPool::DefaultSize() { return std::max(2u, UsableProcessors()); }

WorkerPool::WorkerPool(unsigned threads) {
  try {
    threads_.reserve(threads);
    for (unsigned i = 0; i < std::max(1u, threads); ++i) threads_.emplace_back([this] { Work(); });
  } catch (...) {
    // The destructor does not run when a constructor throws, and destroying a joinable thread
    // would end the process.
    Stop();
    throw;
  }
}

WorkerPool::~WorkerPool() { Stop(); }

void WorkerPool::Post(Task task) {
  {
    std::lock_guard lock(mutex_);
    if (!stopping_) {
      queue_.push_back(std::move(task));
      // Null marks the task as queued, since a moved-from one need not test empty.
      task = nullptr;
    }
  }
  // Refused after Stop: `task` is destroyed here, outside the lock, since
  // what it owns may post again as it goes.
  if (task) return;
  wake_.notify_one();
}

bool WorkerPool::PostIfFewer(Task task, std::size_t most_waiting) {
  {
    std::lock_guard lock(mutex_);
    // Counts waiting tasks, not running ones; a limit of 0 refuses every task.
    if (!stopping_ && queue_.size() < most_waiting) {
      queue_.push_back(std::move(task));
      task = nullptr;
    }
  }
  if (task) return false;
  wake_.notify_one();
  return true;
}

// May run again, as from the destructor, but not on a pool thread, which cannot join itself.
void WorkerPool::Stop() {
  std::deque<Task> dropped;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    dropped.swap(queue_);
  }
  wake_.notify_all();
  // Destroyed outside the lock, as a dropped task may post while it goes.
  dropped.clear();
  for (auto& thread : threads_)
    if (thread.joinable()) thread.join();
}

void WorkerPool::Work() {
  for (;;) {
    Task task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    // An exception escaping a task would leave the thread function and end the process.
    task();
  }
}

}  // namespace fontloop
