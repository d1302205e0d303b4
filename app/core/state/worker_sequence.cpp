#include "app/core/state/worker_sequence.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

#include "app/core/logging/logger.h"

namespace volmera {

struct WorkerSequence::Shared {
  explicit Shared(ThreadStarter start) : start(std::move(start)) {}

  const ThreadStarter start;
  std::mutex lock;
  std::condition_variable posted;
  std::deque<Task> tasks;
  bool started = false;
  bool ended = false;

  static void run(const std::shared_ptr<Shared>& self) {
    std::unique_lock guard(self->lock);
    while (true) {
      self->posted.wait(guard, [&] { return self->ended || !self->tasks.empty(); });
      if (self->ended) return;
      Task task = std::move(self->tasks.front());
      self->tasks.pop_front();
      guard.unlock();
      try {
        task();
      } catch (...) {
        Logger("WorkerSequence").severe("Unhandled error in a background task", std::current_exception());
      }
      task = nullptr;  // its captures go before the next task begins
      guard.lock();
    }
  }
};

WorkerSequence::WorkerSequence(ThreadStarter start) : shared_(std::make_shared<Shared>(std::move(start))) {}

WorkerSequence::~WorkerSequence() {
  std::deque<Task> dropped;  // released outside the lock: a capture's destructor may post
  {
    std::lock_guard guard(shared_->lock);
    shared_->ended = true;
    dropped.swap(shared_->tasks);
  }
  shared_->posted.notify_all();
}

void WorkerSequence::post(Task task) {
  std::lock_guard guard(shared_->lock);
  if (shared_->ended) return;
  if (!shared_->started) {
    // Holds its share of the state, so it outlives the sequence; never joined (see above). It
    // waits for this lock, so it finds the task below. Marked started only once it exists: a
    // thread that could not be made is tried again at the next post.
    std::function<void()> body = [shared = shared_] { Shared::run(shared); };
    if (shared_->start) {
      shared_->start(std::move(body));
    } else {
      std::thread(std::move(body)).detach();
    }
    shared_->started = true;
  }
  shared_->tasks.push_back(std::move(task));
  shared_->posted.notify_one();
}

}  // namespace volmera
