// Whether a controller or widget still exists, for the continuations that outlive it.
// The owner holds a `Liveness` member; every asynchronous callback that touches the owner
// captures a `LivenessToken` and returns early once `alive()` is false. Single-threaded: the
// token is only read on the UI thread, between the owner's destruction and the callback.
#pragma once

#include <memory>

namespace volmera {

class LivenessToken {
 public:
  LivenessToken() = default;  // never alive
  bool alive() const { return !flag_.expired(); }

 private:
  friend class Liveness;
  explicit LivenessToken(std::weak_ptr<const bool> flag) : flag_(std::move(flag)) {}
  std::weak_ptr<const bool> flag_;
};

class Liveness {
 public:
  Liveness() = default;
  // Not copyable: a copy would be a second, unrelated life.
  Liveness(const Liveness&) = delete;
  Liveness& operator=(const Liveness&) = delete;

  LivenessToken token() const { return LivenessToken(flag_); }
  bool alive() const { return flag_ != nullptr; }
  // Ends the life before destruction (a controller that is disposed but still referenced).
  void end() { flag_.reset(); }

 private:
  std::shared_ptr<const bool> flag_ = std::make_shared<const bool>(true);
};

}  // namespace volmera
