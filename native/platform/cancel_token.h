// A request to stop, shared by whoever may ask for it and the work that watches it. Copies
// share one flag; a default token is its own, so work given none simply never stops early.
#pragma once

#include <atomic>
#include <memory>

namespace volmera_host::platform {

class CancelToken {
 public:
  CancelToken() : flag_(std::make_shared<std::atomic<bool>>(false)) {}

  void Cancel() const { flag_->store(true, std::memory_order_relaxed); }
  bool cancelled() const { return flag_->load(std::memory_order_relaxed); }

 private:
  std::shared_ptr<std::atomic<bool>> flag_;
};

}  // namespace volmera_host::platform
