// Whether a controller or widget still exists, for the continuations that outlive it.
// The owner holds a `Liveness` member. A callback that touches the owner is bound to it with
// `liveness_.bind(callback)` (or `bindToLife(token, callback)`): the bound callback does nothing
// once the owner is gone, so no lambda has to remember a check. A coroutine that resumes after
// an await checks `token.alive()` itself. Single-threaded: the token is only read on the UI
// thread, between the owner's destruction and the callback.
#pragma once

#include <memory>
#include <utility>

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

// `callback`, called with whatever the caller passes, but only while `token` is alive; a call
// after that does nothing. The callback's result, if any, is dropped.
template <typename Callback>
auto bindToLife(LivenessToken token, Callback callback) {
  return [token = std::move(token), callback = std::move(callback)](auto&&... arguments) {
    if (token.alive()) callback(std::forward<decltype(arguments)>(arguments)...);
  };
}

class Liveness {
 public:
  Liveness() = default;
  // Not copyable: a copy would be a second, unrelated life.
  Liveness(const Liveness&) = delete;
  Liveness& operator=(const Liveness&) = delete;

  LivenessToken token() const { return LivenessToken(flag_); }
  template <typename Callback>
  auto bind(Callback callback) const {
    return bindToLife(token(), std::move(callback));
  }
  bool alive() const { return flag_ != nullptr; }
  // Ends the life before destruction (a controller that is disposed but still referenced).
  void end() { flag_.reset(); }

 private:
  std::shared_ptr<const bool> flag_ = std::make_shared<const bool>(true);
};

}  // namespace volmera
