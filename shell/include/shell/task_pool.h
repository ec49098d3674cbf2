#pragma once
// A fixed set of worker threads that runs spawned tasks in arrival order. The window and the
// headless runner both hand asynchronous commands to one of these.

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "shell/services.h"

namespace shell {

class TaskPool final : public TaskRuntime {
 public:
  // 0 workers means one per hardware thread (at least 4, since tasks may block on dialogs).
  explicit TaskPool(std::size_t workers = 0) {
    if (workers == 0) workers = std::max<std::size_t>(4, std::thread::hardware_concurrency());
    threads_.reserve(workers);
    for (std::size_t i = 0; i < workers; ++i) threads_.emplace_back([this] { work(); });
  }

  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  // Runs every task already queued, then stops the workers.
  ~TaskPool() override {
    {
      std::lock_guard lock(queue_mutex_);
      stopping_ = true;
    }
    queue_ready_.notify_all();
    for (auto& t : threads_) t.join();
  }

  void spawn(std::function<void()> task) override {
    {
      std::lock_guard lock(queue_mutex_);
      queue_.push_back(std::move(task));
    }
    queue_ready_.notify_one();
  }

  // Blocks until no task is queued or running.
  void wait_idle() {
    std::unique_lock lock(queue_mutex_);
    idle_.wait(lock, [this] { return queue_.empty() && running_ == 0; });
  }

 private:
  void work() {
    for (;;) {
      std::function<void()> task;
      {
        std::unique_lock lock(queue_mutex_);
        queue_ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) return;  // stopping and drained
        task = std::move(queue_.front());
        queue_.pop_front();
        ++running_;
      }
      task();
      {
        std::lock_guard lock(queue_mutex_);
        --running_;
        if (queue_.empty() && running_ == 0) idle_.notify_all();
      }
    }
  }

  std::mutex queue_mutex_;  // guards queue_, running_, stopping_
  std::condition_variable queue_ready_;
  std::condition_variable idle_;
  std::deque<std::function<void()>> queue_;
  std::size_t running_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

// Runs each task at once on the calling thread (deterministic tests).
class InlineRuntime final : public TaskRuntime {
 public:
  void spawn(std::function<void()> task) override { task(); }
};

}  // namespace shell
