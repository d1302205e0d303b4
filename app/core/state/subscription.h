// A handle on something that calls back until it is cancelled: a listener, a watch, a timer.
// Dropping the handle cancels, so a callback can never outlive the object that holds its
// handle. Single-threaded: handles are made, moved and cancelled on the UI thread only.
#pragma once

#include <functional>
#include <utility>

namespace volmera {

class Subscription {
 public:
  Subscription() = default;
  // `cancel` runs at most once: on cancel(), on reassignment or on destruction.
  explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
  ~Subscription() { cancel(); }

  Subscription(Subscription&& other) noexcept : cancel_(std::exchange(other.cancel_, nullptr)) {}
  Subscription& operator=(Subscription&& other) noexcept {
    if (this != &other) {
      cancel();
      cancel_ = std::exchange(other.cancel_, nullptr);
    }
    return *this;
  }
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;

  // True until cancelled (or moved from).
  bool active() const { return static_cast<bool>(cancel_); }

  void cancel() {
    // Cleared before running, so a cancel function that drops the handle itself is harmless.
    if (auto run = std::exchange(cancel_, nullptr)) run();
  }

 private:
  std::function<void()> cancel_;
};

}  // namespace volmera
