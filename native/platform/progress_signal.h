// That work is moving, told by the work as it goes (an item listed, examined, deleted, a block
// hashed) and read by a watcher: work that has not moved for a while is stuck (in the kernel,
// on a share that stopped answering), and its caller can answer without it. Kept apart from
// the cancel token: asking whether to stop is no sign of getting anywhere.
#pragma once

#include <atomic>
#include <memory>

namespace volmera_host::platform {

class ProgressSignal {
 public:
  ProgressSignal() : moved_(std::make_shared<std::atomic<bool>>(false)) {}

  // For the work; copies share one signal.
  void Report() const {
    // Read first: a signal already set is not written again by every thread that reports.
    if (!moved_->load(std::memory_order_relaxed)) moved_->store(true, std::memory_order_relaxed);
  }
  // For the watcher: whether the work moved since the last look.
  bool TakeMoved() const { return moved_->exchange(false, std::memory_order_relaxed); }

 private:
  std::shared_ptr<std::atomic<bool>> moved_;
};

}  // namespace volmera_host::platform
