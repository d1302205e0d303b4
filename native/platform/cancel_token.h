// A request to stop, shared by whoever may ask for it and the work that watches it. Copies
// share one flag; a default token is its own, so work given none simply never stops early.
//
// Work asks its token before every item, so asking also tells a watcher that the work is
// still going: work that has not asked for a while is stuck (in the kernel, on a share that
// stopped answering), and its caller can answer without it.
#pragma once

#include <atomic>
#include <memory>

namespace volmera_host::platform {

class CancelToken {
 public:
  CancelToken() : state_(std::make_shared<State>()) {}

  void Cancel() const { state_->cancelled.store(true, std::memory_order_relaxed); }
  // For the work: whether to stop. Marks the work as alive.
  bool cancelled() const {
    // Read first: a flag already set is not written again by every thread that asks.
    if (!state_->asked.load(std::memory_order_relaxed)) state_->asked.store(true, std::memory_order_relaxed);
    return state_->cancelled.load(std::memory_order_relaxed);
  }

  // For a watcher: whether a stop was asked for, without counting as the work asking.
  bool cancelRequested() const { return state_->cancelled.load(std::memory_order_relaxed); }
  // For a watcher: whether the work asked since the last look.
  bool TakeAsked() const { return state_->asked.exchange(false, std::memory_order_relaxed); }

 private:
  struct State {
    std::atomic<bool> cancelled{false};
    std::atomic<bool> asked{false};
  };
  std::shared_ptr<State> state_;
};

}  // namespace volmera_host::platform
