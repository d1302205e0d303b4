#include "app/core/state/worker_sequence.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

#include "app/core/logging/logger.h"

namespace volmera {

struct WorkerSequence::Shared {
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

WorkerSequence::WorkerSequence() : shared_(std::make_shared<Shared>()) {}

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
  shared_->tasks.push_back(std::move(task));
  if (!shared_->started) {
    shared_->started = true;
    // Holds its share of the state, so it outlives the sequence; never joined (see above).
    std::thread([shared = shared_] { Shared::run(shared); }).detach();
  }
  shared_->posted.notify_one();
}

}  // namespace volmera
