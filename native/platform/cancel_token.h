// A request to stop, shared by whoever may ask for it and the work that watches it. Copies
// share one flag; a default token is its own, so work given none simply never stops early.
// Whether the work still moves is told apart, by its ProgressSignal.
#pragma once

#include <atomic>
#include <memory>

namespace volmera_host::platform {

class CancelToken {
 public:
  CancelToken() : cancelled_(std::make_shared<std::atomic<bool>>(false)) {}

  void Cancel() const { cancelled_->store(true, std::memory_order_relaxed); }
  // Whether to stop.
  bool cancelled() const { return cancelled_->load(std::memory_order_relaxed); }

 private:
  std::shared_ptr<std::atomic<bool>> cancelled_;
};

}  // namespace volmera_host::platform
