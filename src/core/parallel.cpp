#include "core/parallel.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {
int run_threads = 1;
// Set on a thread while it runs items of a loop: a loop started from inside an item runs on that
// thread alone.
thread_local bool inside_loop = false;

// Workers wait for a generation number to change, run their share of the loop and report back.
// The pool lives until the process ends: it is never destroyed, so a run that ends with exit()
// from anywhere never joins or destroys a thread that is still waiting.
class worker_pool {
 public:
  void run(int count, int threads, const std::function<void(int, int)>& task) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (static_cast<int>(threads_.size()) < threads - 1) {
      const int worker = static_cast<int>(threads_.size()) + 1;
      threads_.emplace_back([this, worker] { serve(worker); });
    }
    task_ = &task;
    count_ = count;
    next_.store(0);
    helpers_ = threads - 1;
    busy_ = helpers_;
    generation_++;
    lock.unlock();
    wake_.notify_all();
    inside_loop = true;
    work(0);
    inside_loop = false;
    lock.lock();
    done_.wait(lock, [this] { return busy_ == 0; });
    task_ = nullptr;
  }

 private:
  void serve(int worker) {
    inside_loop = true;
    long long seen = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return generation_ != seen; });
      seen = generation_;
      // Threads beyond the ones this loop asked for sit it out.
      if (worker > helpers_) continue;
      lock.unlock();
      work(worker);
      lock.lock();
      if (--busy_ == 0) done_.notify_one();
    }
  }

  void work(int worker) {
    for (;;) {
      const int item = next_.fetch_add(1);
      if (item >= count_) return;
      (*task_)(item, worker);
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::vector<std::thread> threads_;
  const std::function<void(int, int)>* task_ = nullptr;
  int count_ = 0;
  std::atomic<int> next_{0};
  int helpers_ = 0;
  int busy_ = 0;
  long long generation_ = 0;
};

worker_pool& pool() {
  static worker_pool* shared = new worker_pool;
  return *shared;
}
}  // namespace

int hardware_thread_count() {
  const unsigned cores = std::thread::hardware_concurrency();
  return cores > 0 ? static_cast<int>(cores) : 1;
}

void set_thread_count(int count) { run_threads = count <= 0 ? hardware_thread_count() : count; }

int thread_count() { return run_threads; }

int loop_threads(int count) {
  if (inside_loop) return 1;
  return std::max(1, std::min(run_threads, count));
}

void parallel_for(int count, int threads, const std::function<void(int item, int worker)>& task) {
  if (count <= 0) return;
  threads = std::max(1, std::min(threads, count));
  if (threads == 1 || inside_loop) {
    for (int item = 0; item < count; item++) task(item, 0);
    return;
  }
  pool().run(count, threads, task);
}
