// A fixed set of worker threads for work that takes its time: reading font
// files, walking font folders, sending a file's bytes. Tasks wait in one
// queue, first come first served; however many are waiting, no more than the
// pool's threads run at once.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace fontloop {

// Where work spreads its parts: a part posted runs on another thread, or at
// once on this one. A part must not let an exception escape.
class Workers {
 public:
  using Task = std::move_only_function<void()>;
  virtual ~Workers() = default;
  virtual void Post(Task task) = 0;
  // How many parts may run at the same time.
  virtual unsigned size() const = 0;
};

// Runs each part at once, on the thread that posts it: for work driven
// without a pool (tests, fuzzing).
class InlineWorkers final : public Workers {
 public:
  void Post(Task task) override { task(); }
  unsigned size() const override { return 1; }
};

// Runs part(0) .. part(parts - 1), each once, on at most workers.size()
// threads of `workers`, this one among them, and returns when all have run.
// This thread takes parts until none is left and then waits only for those
// other threads took, so a pool busy with other work, or not running tasks
// at all, never holds it up. The first exception a part throws is thrown
// here once every part taken has returned.
void RunParts(Workers& workers, std::size_t parts, std::function<void(std::size_t)> part);

class WorkerPool final : public Workers {
 public:
  // One worker a processor this process may run on, at least two.
  static unsigned DefaultSize();

  // Throws std::system_error when a thread cannot be made; the threads made
  // before it are joined first.
  explicit WorkerPool(unsigned threads = DefaultSize());
  // Runs no task that is still waiting (they are destroyed unrun) and joins
  // the workers once their running tasks return.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Queues a task. A task must not let an exception escape. After Stop the
  // task is destroyed unrun.
  void Post(Task task) override;
  // Queues a task only while fewer than `most_waiting` wait; false (and the
  // task destroyed unrun) otherwise, or after Stop.
  bool PostIfFewer(Task task, std::size_t most_waiting);

  // Drops the waiting tasks and ends the workers once their running tasks
  // return. Safe to call more than once and from any thread but a worker.
  void Stop();

  unsigned size() const override { return static_cast<unsigned>(threads_.size()); }

 private:
  void Work();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Task> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace fontloop
