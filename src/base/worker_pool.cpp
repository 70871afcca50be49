#include "base/worker_pool.h"

#include "base/processors.h"

#include <algorithm>
#include <utility>

namespace fontloop {

unsigned WorkerPool::DefaultSize() { return std::max(2u, UsableProcessors()); }

WorkerPool::WorkerPool(unsigned threads) {
  try {
    threads_.reserve(threads);
    for (unsigned i = 0; i < std::max(1u, threads); ++i) threads_.emplace_back([this] { Work(); });
  } catch (...) {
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
    if (!stopping_ && queue_.size() < most_waiting) {
      queue_.push_back(std::move(task));
      task = nullptr;
    }
  }
  if (task) return false;
  wake_.notify_one();
  return true;
}

void WorkerPool::Stop() {
  std::deque<Task> dropped;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    dropped.swap(queue_);
  }
  wake_.notify_all();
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
    task();
  }
}

}  // namespace fontloop
